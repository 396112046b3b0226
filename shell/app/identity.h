// The application's identity, fixed at build time.
#pragma once

#include "core/vault/app_data.h"

namespace zelvora::shell {

inline constexpr const char* PRODUCT_NAME = "Zelvora";
// The running version ("0.1.0"): set by the build, shell/app/app_version.cpp.
extern const char* const APP_VERSION;
// Also names the application data folder, so the vault defines it.
using vault::BUNDLE_IDENTIFIER;
inline constexpr const char* PACKAGE_NAME = "zelvora-desktop";
inline constexpr const char* PACKAGE_DESCRIPTION = "Zelvora desktop";
// The version of the shell itself (answered for the shell-version query).
inline constexpr const char* SHELL_VERSION = "0.1.0";

// Main window.
inline constexpr const char* WINDOW_LABEL = "main";
inline constexpr const char* WINDOW_TITLE = "Zelvora";
inline constexpr int WINDOW_WIDTH = 1100;
inline constexpr int WINDOW_HEIGHT = 720;
inline constexpr int WINDOW_MIN_WIDTH = 960;
inline constexpr int WINDOW_MIN_HEIGHT = 600;

}  // namespace zelvora::shell
