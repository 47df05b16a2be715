// Transform and quaternion costs, each beside a plain reference loop doing the same maths
// with std::array and <cmath>, over one batch of 100,000 inputs per iteration. Compare the
// "ns_per_op" counters of each pair.
#include "core/math/Matrix.h"
#include "core/math/Quat.h"
#include "core/math/XForm.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Operations per timed pass. The inputs hold one entry more, because compose and slerp pair entry
// i with entry i + 1.
const int kBatch = 100000;

typedef std::array<float, 16> TPlainXForm;  // row-major, row vectors, row 3 translation
typedef std::array<float, 4> TPlainQuat;    // w, x, y, z
typedef std::array<float, 9> TPlainMatrix;  // row-major

// The same random poses in two forms, the library's types and plain arrays. The plain ones are
// copied from the library's results rather than worked out again, so both sides of a comparison
// start from the same numbers.
struct SInputs {
  std::vector<CXForm> xforms;
  std::vector<TPlainXForm> plainXForms;
  std::vector<CQuat> quats;
  std::vector<TPlainQuat> plainQuats;
  std::vector<CMatrix> matrices;
  std::vector<TPlainMatrix> plainMatrices;
  std::vector<float> times;

  SInputs() {
    std::mt19937 engine(1234);
    // Pitch stays just inside a quarter turn (about 1.571) and the other two angles just inside a
    // half turn.
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f), pitch(-1.5f, 1.5f), pos(-100.0f, 100.0f),
        unit(0.0f, 1.0f);
    for (int i = 0; i < kBatch + 1; ++i) {
      CEulerAngles e;
      e.pitch = pitch(engine);
      e.heading = angle(engine);
      e.bank = angle(engine);
      CVector position;
      position.x = pos(engine);
      position.y = pos(engine);
      position.z = pos(engine);
      CXForm x;
      x.setupLocalToParent(position, e);
      xforms.push_back(x);
      TPlainXForm p;
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) p[r * 4 + c] = x.m[r][c];
      plainXForms.push_back(p);
      CQuat q = euler2quat_L2P(e);
      quats.push_back(q);
      // The order w, x, y, z is what plainSlerp and plainMatrixToQuat use; slerp would still run
      // on another order, but w must come first to match the latter's output.
      plainQuats.push_back({q.w, q.x, q.y, q.z});
      CMatrix m;
      m.genMatrix(e);
      matrices.push_back(m);
      plainMatrices.push_back({m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1], m.m[1][2], m.m[2][0],
                               m.m[2][1], m.m[2][2]});
      times.push_back(unit(engine));
    }
  }
};

// Built on the first call. The benchmarks call it ahead of their timed loops, so the cost of
// generating the inputs is left out.
const SInputs& inputs() {
  static SInputs s_inputs;
  return s_inputs;
}

void setCounters(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["ns_per_op"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBatch,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- Reference maths ----

TPlainXForm plainCompose(const TPlainXForm& a, const TPlainXForm& b) {
  // With row vectors the product applies a first, then b. The loop skips column 3, which stays 0
  // but for the final 1.
  TPlainXForm out{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) {
      float f = 0.0f;
      for (int k = 0; k < 3; ++k) f += a[r * 4 + k] * b[k * 4 + c];
      // The translation row is a's translation turned by b, plus b's own. With no rotation, (1, 0,
      // 0) followed by (0, 2, 0) gives (1, 2, 0).
      out[r * 4 + c] = r == 3 ? f + b[12 + c] : f;
    }
  }
  out[15] = 1.0f;
  return out;
}

// Inverts the upper 3x3 as adjugate over determinant, then derives the translation from it. The
// determinant must not be zero, as it is divided by without a check; for a pure rotation it is 1.
TPlainXForm plainInverse(const TPlainXForm& m) {
  auto at = [&](int r, int c) { return m[r * 4 + c]; };
  float det = at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
              at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
              at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
  TPlainXForm out{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // The row indices come from c and the column indices from r, which does the transpose of the
      // adjugate. Stepping cyclically also gives each cofactor its sign: for r = 0, c = 1 the
      // entry is (m21 * m02 - m22 * m01) / det.
      int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      out[r * 4 + c] = (at(r1, c1) * at(r2, c2) - at(r1, c2) * at(r2, c1)) / det;
    }
  }
  for (int c = 0; c < 3; ++c) {
    // Needs the finished 3x3 part, since the new translation is the old one turned by the inverse
    // and negated. Without rotation, (5, 0, 0) becomes (-5, 0, 0).
    out[12 + c] = -(m[12] * out[c] + m[13] * out[4 + c] + m[14] * out[8 + c]);
  }
  out[15] = 1.0f;
  return out;
}

// Takes b by value because it may be negated below.
TPlainQuat plainSlerp(const TPlainQuat& a, TPlainQuat b, float t) {
  float c = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  // A quaternion and its negative stand for the same rotation, so flipping b when the dot product
  // is negative selects the shorter arc.
  if (c < 0.0f) {
    for (float& f : b) f = -f;
    c = -c;
  }
  float k0 = 1.0f - t, k1 = t;
  // Close to parallel, sin(omega) nears 0 and the division breaks down, so the linear weights are
  // kept. The test also keeps a dot product rounded above 1 away from acos. With c = 0.5 and t =
  // 0.5 both weights are sin 30 / sin 60, about 0.577.
  if (c < 0.99999f) {
    float omega = std::acos(c);
    float s = std::sin(omega);
    k0 = std::sin((1.0f - t) * omega) / s;
    k1 = std::sin(t * omega) / s;
  }
  return {k0 * a[0] + k1 * b[0], k0 * a[1] + k1 * b[1], k0 * a[2] + k1 * b[2], k0 * a[3] + k1 * b[3]};
}

// Solves first for a component that is surely not small, then gets the others by dividing by it.
// In each branch r is twice that component, so for a true rotation the root's argument is at least
// 1. The identity has t = 3, r = 2 and gives w = 1.
TPlainQuat plainMatrixToQuat(const TPlainMatrix& m) {
  float t = m[0] + m[4] + m[8];
  if (t > 0.0f) {
    float r = std::sqrt(1.0f + t), f = 0.5f / r;
    return {r * 0.5f, f * (m[7] - m[5]), f * (m[2] - m[6]), f * (m[3] - m[1])};
  }
  // Reached when the trace is not positive, so w may be 0 and the largest diagonal entry decides.
  // A half turn about x has the diagonal 1, -1, -1: r = 2, x = 1, w = 0.
  if (m[0] > m[4] && m[0] > m[8]) {
    float r = std::sqrt(1.0f + m[0] - m[4] - m[8]), f = 0.5f / r;
    return {f * (m[7] - m[5]), r * 0.5f, f * (m[1] + m[3]), f * (m[2] + m[6])};
  }
  if (m[4] > m[8]) {
    float r = std::sqrt(1.0f + m[4] - m[8] - m[0]), f = 0.5f / r;
    return {f * (m[2] - m[6]), f * (m[1] + m[3]), r * 0.5f, f * (m[5] + m[7])};
  }
  // Also takes ties that the strict comparisons above turned away. The differences used for w have
  // the same sign order in all branches as in the first; reversing them would give the conjugate.
  float r = std::sqrt(1.0f + m[8] - m[0] - m[4]), f = 0.5f / r;
  return {f * (m[3] - m[1]), f * (m[2] + m[6]), f * (m[5] + m[7]), r * 0.5f};
}

// ---- Pairs ----

void BM_XFormCompose(benchmark::State& state) {
  const SInputs& in = inputs();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      // The last step reads entry kBatch, the extra one in the inputs.
      CXForm x = in.xforms[i] * in.xforms[i + 1];
      // Nothing else uses the result, so without this the compiler could drop the work being
      // timed.
      benchmark::DoNotOptimize(x);
    }
  }
  setCounters(state);
}

void BM_XFormCompose_Reference(benchmark::State& state) {
  const SInputs& in = inputs();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      TPlainXForm x = plainCompose(in.plainXForms[i], in.plainXForms[i + 1]);
      benchmark::DoNotOptimize(x);
    }
  }
  setCounters(state);
}

void BM_XFormInverse(benchmark::State& state) {
  const SInputs& in = inputs();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      // Uses the general inverse of the transform type, beside the adjugate method in
      // plainInverse.
      CXForm x = inverse(in.xforms[i]);
      benchmark::DoNotOptimize(x);
    }
  }
  setCounters(state);
}

void BM_XFormInverse_Reference(benchmark::State& state) {
  const SInputs& in = inputs();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      TPlainXForm x = plainInverse(in.plainXForms[i]);
      benchmark::DoNotOptimize(x);
    }
  }
  setCounters(state);
}

void BM_QuatSlerp(benchmark::State& state) {
  const SInputs& in = inputs();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      CQuat q = slerp(in.quats[i], in.quats[i + 1], in.times[i]);
      benchmark::DoNotOptimize(q);
    }
  }
  setCounters(state);
}

void BM_QuatSlerp_Reference(benchmark::State& state) {
  const SInputs& in = inputs();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      // Takes the same neighbours and the same blend factor as BM_QuatSlerp, so both meet the same
      // mix of flipped and unflipped pairs.
      TPlainQuat q = plainSlerp(in.plainQuats[i], in.plainQuats[i + 1], in.times[i]);
      benchmark::DoNotOptimize(q);
    }
  }
  setCounters(state);
}

void BM_MatrixToQuat(benchmark::State& state) {
  const SInputs& in = inputs();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      CQuat q;
      // The result comes back through the argument, so the quaternion is declared inside the loop
      // and passed to DoNotOptimize afterwards.
      in.matrices[i].toQuatL2P(q);
      benchmark::DoNotOptimize(q);
    }
  }
  setCounters(state);
}

void BM_MatrixToQuat_Reference(benchmark::State& state) {
  const SInputs& in = inputs();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      TPlainQuat q = plainMatrixToQuat(in.plainMatrices[i]);
      benchmark::DoNotOptimize(q);
    }
  }
  setCounters(state);
}

// Benchmarks run in the order they are registered, so keep each one next to its reference: the two
// are then timed close together and printed on adjacent rows.
BENCHMARK(BM_XFormCompose);
BENCHMARK(BM_XFormCompose_Reference);
BENCHMARK(BM_XFormInverse);
BENCHMARK(BM_XFormInverse_Reference);
BENCHMARK(BM_QuatSlerp);
BENCHMARK(BM_QuatSlerp_Reference);
BENCHMARK(BM_MatrixToQuat);
BENCHMARK(BM_MatrixToQuat_Reference);

}  // namespace
