// The content security policy the shell sends with every response it serves.
// The page may talk only to its own origin and the two service origins, and
// run scripts only from its own origin. Browser mode serves the page on a
// loopback port any other web page could try to frame, so there the policy
// also forbids framing; the window's own scheme cannot be framed from outside.
#pragma once

#include <string>

namespace zelvora::shell {

// The local development service and the production API (a build setting).
inline constexpr const char* DEV_SERVICE_ORIGIN = "http://127.0.0.1:3001";
#ifndef ZELVORA_PRODUCTION_API_ORIGIN
#define ZELVORA_PRODUCTION_API_ORIGIN "https://api.zelvora.com.tr"
#endif
inline constexpr const char* PRODUCTION_API_ORIGIN = ZELVORA_PRODUCTION_API_ORIGIN;

inline std::string contentSecurityPolicy() {
  return std::string("default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self' ") +
         DEV_SERVICE_ORIGIN + " " + PRODUCTION_API_ORIGIN + "; img-src 'self' data:;";
}

inline std::string browserModeContentPolicy() { return contentSecurityPolicy() + " frame-ancestors 'none';"; }

}  // namespace zelvora::shell
