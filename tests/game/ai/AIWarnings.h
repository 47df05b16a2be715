// What a call printed on the warning channels and as reports, for the AI tests.
#pragma once

#include "sdk/os/OSHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

inline std::string aiWarningsOf(const std::function<void()>& call) {
  OSHostSetOption("warnings", "1");
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  call();
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string text = ::testing::internal::GetCapturedStderr() + out;
  OSHostSetOption("warnings", "0");
  return text;
}
