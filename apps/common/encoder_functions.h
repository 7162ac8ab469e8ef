// The encoder functions of the library's function table (see library_table.h), in the same
// X(member, exported name, pointer type) form.
#pragma once

#include <Orvxlib.h>

// An X-macro: define X(member, name, type), then expand ORVX_ENCODER_FUNCTIONS(X) to get one item
// per encoder function, 32 in this order. Each item carries the member name, the exported symbol
// as a bare token, and the pointer type. decltype takes that type from the declaration in
// Orvxlib.h, so it always matches the header, and the include must stay. Adding a function takes
// one line here, and every line except the last ends with a backslash.
#define ORVX_ENCODER_FUNCTIONS(X)                                                             \
  X(getEncCount, ORVX_GetEncCount, decltype(&ORVX_GetEncCount))                               \
  X(setEncCount, ORVX_SetEncCount, decltype(&ORVX_SetEncCount))                               \
  X(resetEncCount, ORVX_ResetEncCount, decltype(&ORVX_ResetEncCount))                         \
  X(getEncCountingMode, ORVX_GetEncCountingMode, decltype(&ORVX_GetEncCountingMode))          \
  X(setEncCountingMode, ORVX_SetEncCountingMode, decltype(&ORVX_SetEncCountingMode))          \
  X(getEnableEncLatch, ORVX_GetEnableEncLatch, decltype(&ORVX_GetEnableEncLatch))             \
  X(setEnableEncLatch, ORVX_SetEnableEncLatch, decltype(&ORVX_SetEnableEncLatch))             \
  X(getEncLatchCount, ORVX_GetEncLatchCount, decltype(&ORVX_GetEncLatchCount))                \
  X(getEncLatchTriggerCount, ORVX_GetEncLatchTriggerCount,                                    \
    decltype(&ORVX_GetEncLatchTriggerCount))                                                  \
  X(resetEncLatchCount, ORVX_ResetEncLatchCount, decltype(&ORVX_ResetEncLatchCount))          \
  X(getEnableEncExLatch, ORVX_GetEnableEncExLatch, decltype(&ORVX_GetEnableEncExLatch))       \
  X(setEnableEncExLatch, ORVX_SetEnableEncExLatch, decltype(&ORVX_SetEnableEncExLatch))       \
  X(getEncExLatchCount, ORVX_GetEncExLatchCount, decltype(&ORVX_GetEncExLatchCount))          \
  X(resetEncExLatchCount, ORVX_ResetEncExLatchCount, decltype(&ORVX_ResetEncExLatchCount))    \
  X(enableEncEquidCompare, ORVX_EnableEncEquidCompare, decltype(&ORVX_EnableEncEquidCompare)) \
  X(enableEncArrayCompare, ORVX_EnableEncArrayCompare, decltype(&ORVX_EnableEncArrayCompare)) \
  X(disableEncCompare, ORVX_DisableEncCompare, decltype(&ORVX_DisableEncCompare))             \
  X(getEncNextComparePos, ORVX_GetEncNextComparePos, decltype(&ORVX_GetEncNextComparePos))    \
  X(getCmpTrigProperty, ORVX_GetCmpTrigProperty, decltype(&ORVX_GetCmpTrigProperty))          \
  X(setCmpTrigProperty, ORVX_SetCmpTrigProperty, decltype(&ORVX_SetCmpTrigProperty))          \
  X(getArrCmpEndIdx, ORVX_GetArrCmpEndIdx, decltype(&ORVX_GetArrCmpEndIdx))                   \
  X(setArrCmpEndIdx, ORVX_SetArrCmpEndIdx, decltype(&ORVX_SetArrCmpEndIdx))                   \
  X(getArrCmpPosTrigger, ORVX_GetArrCmpPosTrigger, decltype(&ORVX_GetArrCmpPosTrigger))       \
  X(setArrCmpPosTrigger, ORVX_SetArrCmpPosTrigger, decltype(&ORVX_SetArrCmpPosTrigger))       \
  X(getAbsEncBits, ORVX_GetAbsEncBits, decltype(&ORVX_GetAbsEncBits))                         \
  X(setAbsEncBits, ORVX_SetAbsEncBits, decltype(&ORVX_SetAbsEncBits))                         \
  X(getAbsEncMode, ORVX_GetAbsEncMode, decltype(&ORVX_GetAbsEncMode))                         \
  X(setAbsEncMode, ORVX_SetAbsEncMode, decltype(&ORVX_SetAbsEncMode))                         \
  X(getAbsEncState, ORVX_GetAbsEncState, decltype(&ORVX_GetAbsEncState))                      \
  X(getAbsEncCount, ORVX_GetAbsEncCount, decltype(&ORVX_GetAbsEncCount))                      \
  X(getAbsEncCheckCnt, ORVX_GetAbsEncCheckCnt, decltype(&ORVX_GetAbsEncCheckCnt))             \
  X(resetAbsEncCheckCnt, ORVX_ResetAbsEncCheckCnt, decltype(&ORVX_ResetAbsEncCheckCnt))
