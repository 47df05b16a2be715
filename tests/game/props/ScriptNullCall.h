// Script methods called on a null object: each export key's native must report its own
// message to the script machine with code -10.
#pragma once

#include "script/OstrelVirtualMachine.h"

#include <gtest/gtest.h>

#include <cstdint>

template <size_t N>
void expectNullCallMessages(const char* const (&cases)[N][2]) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    const OstrelExport* record = OstrelVirtualMachine::findExport(c[0]);
    ASSERT_NE(record, nullptr);
    uint32_t words[4] = {0, 0, 0, 0};
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::findNative(record->value, nullptr)(words);
    EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, -10);
    EXPECT_STREQ(static_cast<const char*>(OstrelVirtualMachine::nativeFunctionExceptionMessage), c[1]);
  }
}
