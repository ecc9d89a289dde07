#pragma once
// Message-box styles, one name for each: buttons in the low four bits, the
// icon above them. The engine's boxes, the window's prompts and the kernel
// update's questions all use these.

#include <cstdint>

inline constexpr std::uint32_t kStyleOk = 0x0;
inline constexpr std::uint32_t kStyleOkCancel = 0x1;
inline constexpr std::uint32_t kStyleAbortRetryIgnore = 0x2;
inline constexpr std::uint32_t kStyleYesNoCancel = 0x3;
inline constexpr std::uint32_t kStyleYesNo = 0x4;
inline constexpr std::uint32_t kStyleRetryCancel = 0x5;
inline constexpr std::uint32_t kStyleButtonsMask = 0xF;
inline constexpr std::uint32_t kIconStop = 0x10;
inline constexpr std::uint32_t kIconQuestion = 0x20;
inline constexpr std::uint32_t kIconExclamation = 0x30;
inline constexpr std::uint32_t kIconInformation = 0x40;
inline constexpr std::uint32_t kIconMask = 0xF0;
// The second button is the default one (Enter presses it).
inline constexpr std::uint32_t kStyleDefaultButton2 = 0x100;
