/*
 * Draws the dashboard's figures, the JSON object that dashboardFigures returns, as an A4 PDF with
 * cairo and Pango, and writes the runs as a semicolon-separated CSV. dashboardPdf points a PDF
 * surface at a string through appendTo and hands the context to Pages. Pages owns the vertical
 * cursor y and the page count. The draw functions then run in a fixed order, from the header down
 * to the tax cards. Each one reserves room with need or section and then moves p.y down past what
 * it drew. A key that is missing or has the wrong type throws from json::at or get, and
 * dashboardPdf returns that as a REPORT_FAILED error. runsCsv joins each run to its job by id and
 * writes one row for each run object.
 */
#include "core/figures/dashboard_report.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <fmt/format.h>
#include <map>
#include <memory>
#include <vector>
#include <optional>
#include <string_view>

#include <date/date.h>
#include <date/tz.h>

#include "records/date_time.h"

namespace zelvora::figures {

using nlohmann::json;
using Clock = std::chrono::system_clock;

namespace {

struct Rgb {
  double r = 0, g = 0, b = 0;
};

// Splits 0xRRGGBB into three fractions of 255. For example, 0xff8000 gives (1, 0.502, 0).
constexpr Rgb rgb(unsigned value) {
  return {((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0};
}

// The window's theme.
constexpr Rgb TEXT = rgb(0x0a0a0a);
constexpr Rgb MUTED = rgb(0x737373);
constexpr Rgb BORDER = rgb(0xe5e5e5);
constexpr Rgb CARD = rgb(0xfafafa);
constexpr Rgb BRAND = rgb(0x1f7aa9);  // brand 600
constexpr Rgb SUCCESS = rgb(0x16a34a);
constexpr Rgb WARNING = rgb(0xf59e0b);
constexpr Rgb DANGER = rgb(0xdc2626);
constexpr Rgb ORANGE = rgb(0xf97316);
constexpr Rgb GREY = rgb(0xd4d4d4);

// Only a seven-character "#rrggbb" text is read. Any other shape, or digits stoul cannot parse,
// falls back to MUTED.
Rgb hexColour(const std::string& text) {
  if (text.size() != 7 || text[0] != '#') return MUTED;
  try {
    return rgb(static_cast<unsigned>(std::stoul(text.substr(1), nullptr, 16)));
  } catch (const std::exception&) {
    return MUTED;
  }
}

// Maps both the feed's tones and the grid's levels and the tax states to a colour. Anything else,
// such as "empty" or "grey", gets GREY.
Rgb toneColour(std::string_view tone) {
  if (tone == "emerald" || tone == "ok") return SUCCESS;
  if (tone == "amber" || tone == "warn") return WARNING;
  if (tone == "red" || tone == "fail") return DANGER;
  if (tone == "pending") return BRAND;
  return GREY;
}

// Subtracts the parsed offset from the minutes to reach UTC. For example, 15:00 with offsetMinutes
// 180 becomes 15 h + (0 − 180) min, which is 12:00 UTC. Returns nullopt when the text cannot be
// parsed.
std::optional<Clock::time_point> instantOf(const std::string& text) {
  const auto parsed = records::parseIsoDateTime(text, false);
  if (!parsed) return std::nullopt;
  const auto day = date::sys_days(date::year(parsed->year) / date::month(parsed->month) / date::day(parsed->day));
  return std::chrono::time_point_cast<Clock::duration>(
      day + std::chrono::hours(parsed->hour) + std::chrono::minutes(parsed->minute - parsed->offsetMinutes) +
      std::chrono::seconds(parsed->second));
}

// A null zone means UTC, as the header's DashboardInputs documents.
const date::time_zone& zoneOr(const date::time_zone* zone) { return zone ? *zone : *date::locate_zone("UTC"); }

// "HH:MM" on the local clock; the text itself when it is not a time.
std::string localClock(const std::string& iso, const date::time_zone& zone) {
  const auto at = instantOf(iso);
  if (!at) return iso;
  // to_local turns the instant into the zone's wall clock. 12:00Z in a UTC+3 zone prints "15:00".
  return date::format("%H:%M", std::chrono::floor<std::chrono::minutes>(zone.to_local(*at)));
}

// Date and time on the local clock in "dd.mm.yyyy HH:MM" form, used in the header and in the CSV's
// local column.
std::string localDateTime(Clock::time_point at, const date::time_zone& zone) {
  return date::format("%d.%m.%Y %H:%M", std::chrono::floor<std::chrono::minutes>(zone.to_local(at)));
}

// "DD.MM" of a YYYY-MM-DD day.
std::string shortDay(const std::string& day) {
  // "2026-06-10" becomes "10.06". Text of any other length is returned unchanged.
  return day.size() == 10 ? day.substr(8, 2) + "." + day.substr(5, 2) : day;
}

// cairo's write callback. The closure is the string in dashboardPdf, and since this never reports
// an error, the stream itself cannot fail.
cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A4 pages drawn top to bottom: a cursor, text through Pango, boxes, and a
// new page when the next block does not fit.
class Pages {
 public:
  // A4 in PDF points: 210 × 297 mm at 72 points per inch.
  static constexpr double WIDTH = 595.28;
  static constexpr double HEIGHT = 841.89;
  static constexpr double MARGIN = 40;
  // The usable width between the two margins, 515.28 points.
  static constexpr double WIDE = WIDTH - 2 * MARGIN;

  explicit Pages(cairo_t* cr) : cr_(cr) {}

  // Points from the top of the current page. The draw functions read this and move it directly,
  // and need() resets it on a new page.
  double y = MARGIN;

  // Draws `text` in a box `width` wide at (x, top); gives its height. One
  // line cut with "…" when `oneLine`.
  double text(double x, double top, double width, std::string_view text, double size, Rgb colour = TEXT,
              bool bold = false, bool oneLine = false, PangoAlignment align = PANGO_ALIGN_LEFT) {
    // A new layout and font for each call, released by the unique_ptrs when the call returns.
    std::unique_ptr<PangoLayout, decltype(&g_object_unref)> layout(pango_cairo_create_layout(cr_), g_object_unref);
    std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)> font(
        pango_font_description_new(), pango_font_description_free);
    pango_font_description_set_family(font.get(), "DejaVu Sans,sans-serif");
    // The size is in device units (points here), multiplied by PANGO_SCALE to get Pango units.
    pango_font_description_set_absolute_size(font.get(), size * PANGO_SCALE);
    pango_font_description_set_weight(font.get(), bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout.get(), font.get());
    pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
    // Breaks at words first and inside a word only when a single word is wider than the box.
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout.get(), align);
    // With the height left at its default, ellipsizing keeps each paragraph to one line, cut at
    // the box width.
    if (oneLine) pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    int w = 0, h = 0;
    pango_layout_get_size(layout.get(), &w, &h);
    cairo_set_source_rgb(cr_, colour.r, colour.g, colour.b);
    cairo_move_to(cr_, x, top);
    pango_cairo_show_layout(cr_, layout.get());
    // Pango reports the layout's size in Pango units, so the height is divided back into points
    // for the caller's cursor.
    return static_cast<double>(h) / PANGO_SCALE;
  }

  // Text at the cursor across the page; moves the cursor below it.
  void line(std::string_view content, double size, Rgb colour = TEXT, bool bold = false, double after = 4) {
    // Reserves about one line's height before drawing. The cursor then moves by the measured
    // height plus `after`.
    need(size * 1.6);
    y += text(MARGIN, y, WIDE, content, size, colour, bold) + after;
  }

  void box(double x, double top, double w, double h, Rgb fill, double alpha = 1) {
    cairo_set_source_rgba(cr_, fill.r, fill.g, fill.b, alpha);
    cairo_rectangle(cr_, x, top, w, h);
    cairo_fill(cr_);
  }

  void outline(double x, double top, double w, double h, Rgb colour) {
    cairo_set_source_rgb(cr_, colour.r, colour.g, colour.b);
    cairo_set_line_width(cr_, 0.75);
    cairo_rectangle(cr_, x, top, w, h);
    cairo_stroke(cr_);
  }

  void dot(double cx, double cy, double radius, Rgb colour) {
    cairo_set_source_rgb(cr_, colour.r, colour.g, colour.b);
    cairo_new_path(cr_);  // text leaves a current point, which an arc would join with a line
    cairo_arc(cr_, cx, cy, radius, 0, 2 * G_PI);
    cairo_fill(cr_);
  }

  // A section's title with a thin rule; keeps `following` points of the
  // section on the same page.
  void section(std::string_view title, std::string_view caption, double following) {
    // Reserves 30 points for the title block plus `following`, so a title is not left alone at the
    // foot of a page.
    need(30 + following);
    y += 10;
    const double h = text(MARGIN, y, WIDE, title, 12, TEXT, true);
    // The caption is drawn on the title's row, aligned right. Only the title's height moves the
    // cursor.
    if (!caption.empty()) text(MARGIN, y + 2, WIDE, caption, 8, MUTED, false, true, PANGO_ALIGN_RIGHT);
    y += h + 2;
    box(MARGIN, y, WIDE, 0.75, BORDER);
    y += 6;
  }

  void need(double height) {
    // Keeps 14 points above the bottom margin free for the footer. For example, with y at 760 and
    // a request of 70, 830 is past 787.89, so a new page starts.
    if (y + height <= HEIGHT - MARGIN - 14) return;
    // The footer has to be drawn before cairo_show_page, so it lands on the page being closed.
    finishPage();
    cairo_show_page(cr_);
    y = MARGIN;
  }

  void finishPage() {
    // Call it once per page. dashboardPdf makes the last call itself, because need() only closes
    // pages that are full.
    ++page_;
    text(MARGIN, HEIGHT - MARGIN + 4, WIDE, fmt::format("Zelvora · Sayfa {}", page_), 7.5, MUTED, false, true,
         PANGO_ALIGN_RIGHT);
  }

  // Lets drawTrend build the line path directly on the context.
  cairo_t* cr() const { return cr_; }

 private:
  cairo_t* cr_;
  int page_ = 0;
};

// A null alarm draws no strip. Only an object draws one.
void drawHeader(Pages& p, const json& f, const ReportContext& context, const date::time_zone& zone) {
  p.line("Zelvora · Yedekleme Panel Raporu", 18, TEXT, true, 2);
  if (!context.account.empty()) p.line(context.account, 10, TEXT, false, 2);
  p.line(fmt::format("Oluşturulma: {} ({})", localDateTime(context.now, zone), zone.name()), 8.5, MUTED, false, 6);
  p.line(f.at("header").at("line").get<std::string>(), 10, TEXT, false, 8);

  const auto& alarm = f.at("alarm");
  if (alarm.is_object()) {
    // Keeps the 38-point strip on one page with its gap. The cursor then jumps 46 points.
    p.need(44);
    p.box(Pages::MARGIN, p.y, Pages::WIDE, 38, DANGER, 0.08);
    p.box(Pages::MARGIN, p.y, 3, 38, DANGER);
    p.text(Pages::MARGIN + 10, p.y + 5, Pages::WIDE - 20, "⚠ " + alarm.at("line").get<std::string>(), 10, DANGER, true);
    p.text(Pages::MARGIN + 10, p.y + 21, Pages::WIDE - 20, alarm.at("items").get<std::string>(), 8.5, TEXT, false, true);
    p.y += 46;
  }
}

void drawFigures(Pages& p, const json& kpis) {
  struct Card {
    std::string label, value, hint;
    Rgb stripe;
  };
  const auto& success = kpis.at("success7d");
  const auto& next = kpis.at("nextRun");
  const Card cards[] = {
      {"Aktif Görev", std::to_string(kpis.at("active").get<long long>()), "", SUCCESS},
      {"Son 7 gün başarılı", success.at("value").get<std::string>(), "", SUCCESS},
      {"Sonraki yedek", next.at("value").get<std::string>(), next.at("hint").is_string() ? next.at("hint").get<std::string>() : "",
       ORANGE},
      {"Toplam yedek alan", kpis.at("totalSize").get<std::string>(), "", BRAND},
  };
  // Four cards with three 10-point gaps: (515.28 − 30) / 4 ≈ 121.32 points each.
  const double gap = 10, w = (Pages::WIDE - 3 * gap) / 4, h = 62;
  p.need(h + 8);
  for (int i = 0; i < 4; ++i) {
    const double x = Pages::MARGIN + i * (w + gap);
    p.box(x, p.y, w, h, CARD);
    p.outline(x, p.y, w, h, BORDER);
    p.box(x, p.y, w, 3, cards[i].stripe);
    p.text(x + 8, p.y + 9, w - 16, cards[i].label, 8, MUTED, false, true);
    // A relative time ("14 saat sonra") is longer than a count or a size.
    const double size = cards[i].value.size() > 10 ? 12 : 15;
    // A smaller value is moved down by half the size difference to stay centred. For size 12 that
    // is 1.5 points.
    p.text(x + 8, p.y + 22 + (15 - size) / 2, w - 16, cards[i].value, size, TEXT, true, true);
    // Only the success card has a progress bar, drawn when percent is a number. A percent of 61
    // fills 61 % of the track.
    if (i == 1 && success.at("percent").is_number()) {
      p.box(x + 8, p.y + 46, w - 16, 4, BORDER);
      p.box(x + 8, p.y + 46, (w - 16) * success.at("percent").get<double>() / 100, 4, SUCCESS);
    }
    // Only the next-run card can have a hint, so it never shares space with the success card's
    // bar.
    if (!cards[i].hint.empty()) p.text(x + 8, p.y + 44, w - 16, cards[i].hint, 7.5, MUTED, false, true);
  }
  p.y += h + 8;
}

void drawTrend(Pages& p, const json& trend) {
  const auto& chart = trend.at("chart");
  // Maps chart units to points: 515.28 / 600 ≈ 0.859, which makes the 180-unit chart about 154.6
  // points tall.
  const double scale = Pages::WIDE / chart.at("width").get<double>();
  const double height = chart.at("height").get<double>() * scale;
  // Reserves the chart plus 30 points for the axis dates and the legend.
  p.section("30 Gün Yedek Trendi", trend.at("caption").get<std::string>(), height + 30);
  const double ox = Pages::MARGIN, oy = p.y;
  auto X = [&](double x) { return ox + x * scale; };
  auto Y = [&](double y) { return oy + y * scale; };
  cairo_t* cr = p.cr();

  const double left = chart.at("left").get<double>(), top = chart.at("top").get<double>();
  const double baseline = chart.at("baseline").get<double>();
  p.box(X(left), Y(top), 0.75, (baseline - top) * scale, BORDER);
  // The baseline stops 10 units short of the chart's right edge, matching the chart's right
  // margin.
  p.box(X(left), Y(baseline), (chart.at("width").get<double>() - left - 10) * scale, 0.75, BORDER);
  // Labels the axis with the count scale at the top and 0 at the baseline.
  p.text(ox, Y(top) - 4, (left - 4) * scale, std::to_string(chart.at("countScale").get<long long>()), 7, MUTED, false,
         true, PANGO_ALIGN_RIGHT);
  p.text(ox, Y(baseline) - 8, (left - 4) * scale, "0", 7, MUTED, false, true, PANGO_ALIGN_RIGHT);
  for (const auto& bar : chart.at("bars")) {
    // Days with no successes are skipped; the bars array still has one entry per day.
    if (bar.at("height").get<double>() <= 0) continue;
    p.box(X(bar.at("x").get<double>()), Y(bar.at("y").get<double>()), bar.at("width").get<double>() * scale,
          bar.at("height").get<double>() * scale, BRAND, 0.85);
  }
  cairo_set_source_rgb(cr, ORANGE.r, ORANGE.g, ORANGE.b);
  cairo_set_line_width(cr, 2 * scale);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // The first point starts the path and each later one extends it. An empty line leaves nothing to
  // stroke.
  bool first = true;
  for (const auto& point : chart.at("line")) {
    const double x = X(point.at("x").get<double>()), y = Y(point.at("y").get<double>());
    if (first) cairo_move_to(cr, x, y);
    else cairo_line_to(cr, x, y);
    first = false;
  }
  cairo_stroke(cr);

  const auto& buckets = trend.at("buckets");
  if (!buckets.empty()) {
    // Only the first and last days are labelled under the axis, in "DD.MM" form.
    p.text(X(left), Y(baseline) + 3, 80, shortDay(buckets.front().at("day").get<std::string>()), 7, MUTED);
    p.text(X(chart.at("width").get<double>() - 90), Y(baseline) + 3, 80 * scale,
           shortDay(buckets.back().at("day").get<std::string>()), 7, MUTED, false, true, PANGO_ALIGN_RIGHT);
  }
  p.y += height + 2;
  // The legend, with the month's totals in words for a reader of the print.
  long long successes = 0;
  // Adds up every bucket's count for the legend's total of successful backups.
  for (const auto& bucket : buckets) successes += bucket.at("count").get<long long>();
  p.box(Pages::MARGIN, p.y + 3, 8, 8, BRAND, 0.85);
  p.text(Pages::MARGIN + 12, p.y + 1, 180, trend.at("legend").at("bars").get<std::string>(), 8, MUTED);
  p.box(Pages::MARGIN + 190, p.y + 6, 12, 2, ORANGE);
  p.text(Pages::MARGIN + 206, p.y + 1, 120, trend.at("legend").at("line").get<std::string>(), 8, MUTED);
  // Drawn right-aligned across the full width on the same row as the two legend keys.
  p.text(Pages::MARGIN, p.y + 1, Pages::WIDE, fmt::format("30 günde {} başarılı yedek", successes), 8, TEXT, true, true,
         PANGO_ALIGN_RIGHT);
  p.y += 16;
}

void drawUpcoming(Pages& p, const json& upcoming, const date::time_zone& zone) {
  const auto& rows = upcoming.at("rows");
  // Reserves 16 points per row, or one line for the empty text. Each row still checks the space
  // left on its own.
  p.section("Sonraki Yedekler", "24 saat içinde", rows.empty() ? 14 : 16.0 * static_cast<double>(rows.size()));
  // p.line returns void, so returning it ends the function once the empty text is drawn.
  if (rows.empty()) return p.line(upcoming.at("empty").get<std::string>(), 9, MUTED);
  for (const auto& row : rows) {
    p.need(16);
    // Shows the row's time on the local clock. A time that cannot be parsed is printed as it
    // stands.
    p.text(Pages::MARGIN, p.y, 40, localClock(row.at("at").get<std::string>(), zone), 9, TEXT, true);
    p.text(Pages::MARGIN + 44, p.y, 330, row.at("name").get<std::string>(), 9, TEXT, false, true);
    p.text(Pages::MARGIN + 380, p.y, Pages::WIDE - 380, row.at("size").get<std::string>(), 9, MUTED, false, true,
           PANGO_ALIGN_RIGHT);
    p.y += 16;
  }
}

void drawGrid(Pages& p, const json& grid) {
  const auto& rows = grid.at("rows");
  p.section(grid.at("title").get<std::string>(), grid.at("subtitle").get<std::string>(),
            rows.empty() ? 14 : 30 + 16.0 * static_cast<double>(std::min<std::size_t>(rows.size(), 4)));
  if (rows.empty()) return p.line(grid.at("empty").get<std::string>(), 9, MUTED);
  // Seven cells at 38 points each plus the 200-point name column come to 466 points, inside the
  // 515-point width.
  const double nameWidth = 200, cell = 34, gap = 4;
  p.need(14);
  int i = 0;
  // Day labels use the same x steps as the cells below them, so each label sits over its column.
  for (const auto& day : grid.at("days")) {
    p.text(Pages::MARGIN + nameWidth + i++ * (cell + gap), p.y, cell, shortDay(day.get<std::string>()), 7, MUTED,
           false, true, PANGO_ALIGN_CENTER);
  }
  p.y += 12;
  for (const auto& row : rows) {
    p.need(16);
    p.text(Pages::MARGIN, p.y + 1, nameWidth - 8, row.at("name").get<std::string>(), 8.5, TEXT, false, true);
    int c = 0;
    for (const auto& cellData : row.at("cells")) {
      // A cell's level picks its colour. "empty" falls back to grey and is drawn at half opacity.
      p.box(Pages::MARGIN + nameWidth + c++ * (cell + gap), p.y + 1, cell, 11,
            toneColour(cellData.at("level").get<std::string>()), cellData.at("level") == "empty" ? 0.5 : 1);
    }
    p.y += 16;
  }
  const auto& legend = grid.at("legend");
  p.need(14);
  double x = Pages::MARGIN;
  // The three legend entries are spaced 120 points apart, each with a dot and its text.
  for (const auto& [key, colour] : {std::pair{"success", SUCCESS}, {"warning", WARNING}, {"failed", DANGER}}) {
    p.dot(x + 4, p.y + 6, 3.5, colour);
    p.text(x + 11, p.y, 110, legend.at(key).get<std::string>(), 8, MUTED, false, true);
    x += 120;
  }
  p.y += 16;
}

void drawStorage(Pages& p, const json& storage) {
  const auto& segments = storage.at("segments");
  // Without a string total, for instance a null one, the caption stays empty.
  const auto total = storage.at("total").is_string() ? "Toplam " + storage.at("total").get<std::string>() : std::string();
  p.section(storage.at("title").get<std::string>(), total, segments.empty() ? 14 : 110);
  if (segments.empty()) return p.line(storage.at("empty").get<std::string>(), 9, MUTED);
  double x = Pages::MARGIN;
  for (const auto& segment : segments) {
    // share is a percentage. For example, 80 gives 0.8 × 515.28 ≈ 412.2 points, and the segments
    // are laid left to right from the margin.
    const double w = Pages::WIDE * segment.at("share").get<double>() / 100;
    p.box(x, p.y, w, 16, hexColour(segment.at("colour").get<std::string>()));
    if (segment.at("label").is_string()) {
      // Only segments whose label is a string get white text, centred and cut to the segment's
      // width.
      p.text(x, p.y + 3, w, segment.at("label").get<std::string>(), 7.5, rgb(0xffffff), true, true, PANGO_ALIGN_CENTER);
    }
    x += w;
  }
  p.y += 24;
  for (const auto& entry : storage.at("list")) {
    p.need(15);
    p.dot(Pages::MARGIN + 4, p.y + 6, 3.5, hexColour(entry.at("colour").get<std::string>()));
    p.text(Pages::MARGIN + 12, p.y, 300, entry.at("label").get<std::string>(), 9, TEXT);
    p.text(Pages::MARGIN + 320, p.y, Pages::WIDE - 320, entry.at("size").get<std::string>(), 9, TEXT, true, true,
           PANGO_ALIGN_RIGHT);
    p.y += 15;
  }
}

void drawActivity(Pages& p, const json& activity, const date::time_zone& zone) {
  const auto& items = activity.at("items");
  // Reserves room for up to four rows so the title stays with the start of the feed.
  p.section("Son Aktiviteler", "", items.empty() ? 14 : 15.0 * static_cast<double>(std::min<std::size_t>(items.size(), 4)));
  if (items.empty()) return p.line(activity.at("empty").get<std::string>(), 9, MUTED);
  for (const auto& item : items) {
    p.need(15);
    p.text(Pages::MARGIN, p.y, 40, localClock(item.at("at").get<std::string>(), zone), 9, MUTED);
    p.dot(Pages::MARGIN + 46, p.y + 6, 3, toneColour(item.at("tone").get<std::string>()));
    // detail carries its own leading space, so name and detail are joined as they are.
    p.text(Pages::MARGIN + 56, p.y, Pages::WIDE - 56,
           item.at("name").get<std::string>() + item.at("detail").get<std::string>(), 9, TEXT, false, true);
    p.y += 15;
  }
}

void drawTax(Pages& p, const json& tax) {
  // The same four-column layout as the figure cards.
  const double gap = 10, w = (Pages::WIDE - 3 * gap) / 4, h = 58;
  p.section("Beyanname Yedek Hazırlığı", tax.at("caption").get<std::string>(), h);
  int i = 0;
  for (const auto& card : tax.at("cards")) {
    const double x = Pages::MARGIN + i++ * (w + gap);
    // "pending" is mapped to "grey", which toneColour turns into GREY. Its hint is then drawn
    // muted rather than in the state's colour.
    const auto colour = toneColour(card.at("state") == "pending" ? "grey" : card.at("state").get<std::string>());
    const auto hintColour = card.at("state") == "pending" ? MUTED : colour;
    p.box(x, p.y, w, h, CARD);
    p.box(x, p.y, 3, h, card.at("state") == "pending" ? GREY : colour);
    p.text(x + 9, p.y + 7, w - 14, card.at("label").get<std::string>(), 8.5, TEXT, true, true);
    p.text(x + 9, p.y + 21, w - 14, card.at("date").get<std::string>(), 8, MUTED, false, true);
    // The hint may wrap, unlike the label and the date.
    p.text(x + 9, p.y + 34, w - 14, card.at("hint").get<std::string>(), 7.5, hintColour);
  }
  p.y += h + 6;
}

// Writes a cell as text. For example, "-5" becomes "'-5", and a"b;c becomes "a""b;c" inside
// quotes.
std::string csvField(std::string text) {
  // A spreadsheet runs a cell that starts like a formula: keep it text.
  if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos) text.insert(0, "'");
  // A field is quoted only when it contains the separator, a quote or a line break.
  if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Returns an empty text for a missing or null field, or a non-object record. Any other non-string
// value is written as JSON text, so a duration of 60 becomes "60".
std::string textOf(const json& record, const char* name) {
  if (!record.is_object()) return {};
  const auto it = record.find(name);
  if (it == record.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

base::Result<std::string> dashboardPdf(const json& figures, const ReportContext& context) {
  const auto& zone = zoneOr(context.zone);
  std::string bytes;
  // Every byte the PDF surface writes is appended to `bytes` through appendTo.
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_pdf_surface_create_for_stream(appendTo, &bytes, Pages::WIDTH, Pages::HEIGHT), cairo_surface_destroy);
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, "Zelvora Yedekleme Panel Raporu");
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Zelvora");
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
  // json::at and get throw on a missing key or a wrong type. The catch turns that into an error,
  // and the partly drawn bytes are dropped.
  try {
    Pages pages(cr.get());
    drawHeader(pages, figures, context, zone);
    drawFigures(pages, figures.at("kpis"));
    drawTrend(pages, figures.at("trend"));
    drawUpcoming(pages, figures.at("upcoming"), zone);
    drawGrid(pages, figures.at("grid"));
    drawStorage(pages, figures.at("storage"));
    drawActivity(pages, figures.at("activity"), zone);
    drawTax(pages, figures.at("tax"));
    // Draws the last page's footer. cairo writes that page when the surface is finished.
    pages.finishPage();
  } catch (const std::exception& e) {
    return base::fail(base::Error::local(REPORT_FAILED, std::string("the report's figures are incomplete: ") + e.what()));
  }
  // The context is destroyed and the surface finished before `bytes` is read, since finishing is
  // what writes the rest of the PDF into the string.
  cr.reset();
  cairo_surface_finish(surface.get());
  // The surface's status after finishing decides whether the bytes are returned or an error is.
  if (const auto status = cairo_surface_status(surface.get()); status != CAIRO_STATUS_SUCCESS) {
    return base::fail(base::Error::local(REPORT_FAILED, std::string("cannot draw the report: ") +
                                                            cairo_status_to_string(status)));
  }
  return bytes;
}

std::string runsCsv(const json& jobs, const json& runs, const date::time_zone* zoneOrNull) {
  const auto& zone = zoneOr(zoneOrNull);
  // Maps each job id to its record inside `jobs`. emplace keeps the first record when ids repeat,
  // and a job with no id is filed under an empty text.
  std::map<std::string, const json*, std::less<>> byId;
  if (jobs.is_array()) {
    for (const auto& job : jobs) byId.emplace(textOf(job, "id"), &job);
  }
  // The UTF-8 byte order mark helps spreadsheet programs read the Turkish headings as UTF-8.
  std::string out = "\xEF\xBB\xBF";
  // Ten semicolon-separated columns with CRLF line endings, in the same order as the fields below.
  out += "Çalışma;Görev kimliği;Görev;Tür;Durum;Başlangıç (UTC);Başlangıç (yerel);Süre (sn);Yüklenen (bayt);Hata kodu\r\n";
  // A runs value that is not an array gives a file with the header only.
  if (!runs.is_array()) return out;
  for (const auto& run : runs) {
    if (!run.is_object()) continue;
    const auto jobId = textOf(run, "job_id");
    const auto found = byId.find(jobId);
    const json empty = json::object();
    // A run whose job is not in the list gets an empty object, so its name and type columns are
    // blank.
    const json& job = found == byId.end() ? empty : *found->second;
    const auto started = textOf(run, "started_at");
    // The UTC column keeps the started_at text as given. The local column stays blank when that
    // text cannot be parsed.
    const auto at = instantOf(started);
    const std::vector<std::string> fields = {
        textOf(run, "id"),   jobId, textOf(job, "name"), textOf(job, "type"), textOf(run, "status"), started,
        at ? localDateTime(*at, zone) : std::string(), textOf(run, "duration_sec"), textOf(run, "bytes_uploaded"),
        textOf(run, "error_code"),
    };
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) out += ';';
      // Every field, the ids included, goes through csvField's formula guard and quoting.
      out += csvField(fields[i]);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace zelvora::figures
