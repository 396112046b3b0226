#include "engine/storage/s3_listing.h"

#include <charconv>

#include "engine/storage/s3_client.h"

namespace zelvora::engine {
namespace {

std::uint64_t sizeOf(const std::string& text) {
  std::uint64_t size = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  return error == std::errc() && end == text.data() + text.size() ? size : 0;
}

}  // namespace

S3ListPage parseListPage(std::string_view xml) {
  S3ListPage page;
  for (std::size_t pos = 0, end = 0;; pos = end) {
    const std::string block = xmlText(xml, "Contents", pos, &end);
    if (end == std::string_view::npos) break;
    page.objects.push_back({xmlText(block, "Key"), sizeOf(xmlText(block, "Size"))});
  }
  for (std::size_t pos = 0, end = 0;; pos = end) {
    const std::string block = xmlText(xml, "CommonPrefixes", pos, &end);
    if (end == std::string_view::npos) break;
    page.prefixes.push_back(xmlText(block, "Prefix"));
  }
  page.truncated = xmlText(xml, "IsTruncated") == "true";
  if (page.truncated) page.continuationToken = xmlText(xml, "NextContinuationToken");
  return page;
}

}  // namespace zelvora::engine
