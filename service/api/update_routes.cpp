// Desktop updates, without a token (the updater asks before anyone signs in):
// the check answers 204 when nothing newer is published, else the manifest
// with the package's download URL; the download serves the package bytes.
#include <fstream>
#include <sstream>

#include "service/api/routes.h"
#include "service/updates/updates.h"

namespace zelvora::service {
namespace {

// Every refusal on the package route gives this same 404: a bad segment, a missing file, or a
// manifest request.
ApiError packageNotFound() {
  return {404, "UPDATE_PACKAGE_NOT_FOUND", "Güncelleme paketi bulunamadı.", "Update package not found.", {}};
}

}  // namespace

void addUpdateRoutes(Router& router, ServiceContext& ctx) {
  // `newestUpdate` alone decides whether the current version is behind. The reply's URL points
  // back at the package route below, with the request's target and arch and the update's own
  // version and file.
  router.add("GET", "/v1/desktop/update/:target/:arch/:current_version", Access::Public,
             [&ctx](RequestContext& req) -> Result {
               const auto& target = req.param("target");
               const auto& arch = req.param("arch");
               auto update = newestUpdate(ctx.options.updatesDir, target, arch, req.param("current_version"));
               if (!update) return Reply::noContent();
               return Reply::json({
                   {"version", update->version},
                   {"notes", update->notes},
                   {"pub_date", update->pubDate},
                   {"url", ctx.options.publicUrl + "/v1/desktop/packages/" + target + "/" + arch + "/" +
                               update->version + "/" + update->file},
                   {"signature", update->signature},
               });
             });

  router.add("GET", "/v1/desktop/packages/:target/:arch/:version/:file", Access::Public,
             [&ctx](RequestContext& req) -> Result {
               // All four segments must pass `isSafePathSegment` before any is joined onto
               // `updatesDir`; a single failing segment ends the request with 404.
               for (const char* name : {"target", "arch", "version", "file"}) {
                 if (!isSafePathSegment(req.param(name))) return std::unexpected(packageNotFound());
               }
               const auto path = ctx.options.updatesDir / req.param("target") / req.param("arch") /
                                 req.param("version") / req.param("file");
               std::ifstream in(path, std::ios::binary);
               // Files named manifest.json are refused even when they exist, so this route hands
               // out only package files.
               if (!in || req.param("file") == "manifest.json") return std::unexpected(packageNotFound());
               std::ostringstream bytes;
               // The whole file is read into memory and sent as one raw body.
               bytes << in.rdbuf();
               Reply reply;
               reply.raw = bytes.str();
               reply.rawContentType = "application/octet-stream";
               return reply;
             });
}

}  // namespace zelvora::service
