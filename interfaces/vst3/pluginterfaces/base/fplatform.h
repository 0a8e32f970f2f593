// Platform settings of the VST3 interfaces for this build: Linux x86-64 with GCC or Clang.
// Interface ids use the byte order of non-COM platforms, member calls the default ABI.
#pragma once

#define SMTG_OS_LINUX 1
#define SMTG_CPU_X86_64 1
#define SMTG_PLATFORM_64 1
#define COM_COMPATIBLE 0
#define PLUGIN_API
#define SMTG_OVERRIDE override
#define SMTG_CONSTEXPR constexpr
#define SMTG_CONSTEXPR14 constexpr
#define SMTG_EXPORT_SYMBOL __attribute__((visibility("default")))
