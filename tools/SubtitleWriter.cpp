/*
 * Serialises a subtitle set in one pass, with the dependency list between the version and the
 * count.
 */
#include "tools/SubtitleWriter.h"

#include "tools/MaterialWriter.h"

Bytes writeSubtitleSet(const SSubtitleSetDesc& desc) {
  const int kLanguages = 13;
  CBinaryWriter out;
  out.put32(static_cast<uint32_t>(desc.version));
  writeDependencyList(out, desc.dependencies);
  out.put32(static_cast<uint32_t>(desc.countOverride >= 0 ? desc.countOverride : int64_t(desc.subtitles.size())));
  for (const SSubtitleDesc& subtitle : desc.subtitles) {
    // The loop runs over 13 languages whatever the list's length, so further texts are dropped.
    for (int l = 0; l < kLanguages; ++l)
      out.putString(l < static_cast<int>(subtitle.texts.size()) ? subtitle.texts[l] : std::string(), 4);
    out.putFloat(subtitle.start);
    out.putFloat(subtitle.end);
  }
  return out.bytes();
}
