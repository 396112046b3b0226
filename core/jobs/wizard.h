// The rules of the new job wizard: what a type card or an industry hint sets,
// the source each type's form makes, and `buildBody`, which checks a filled
// form and turns it into the create (or update) body. The page keeps the form
// the user is typing; every decision about it is taken here.
//
// The form, as the page holds it:
//   {name, description, type (null until chosen), sources: [source],
//    cron, timezone, windowFrom, windowTo, bandwidthOffice, bandwidthAfter,
//    missedPolicy, retentionKeepLatest, retentionKeepDaily, excludePatterns}
// (excludePatterns is comma-separated text). `initialForm()` gives a new one.
//
// Thread safety: pure functions over constant tables; call from any thread.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace zelvora::jobs {

// Codes of the wizard's refusals (kind Local). The three checks of
// `buildBody` carry their Turkish texts as messages.
inline constexpr const char* JOB_TYPE_MISSING = "JOB_TYPE_MISSING";        // "Görev türü seçilmedi"
inline constexpr const char* JOB_NAME_MISSING = "JOB_NAME_MISSING";        // "Görev adı zorunlu"
inline constexpr const char* JOB_SOURCES_MISSING = "JOB_SOURCES_MISSING";  // "En az bir kaynak ekleyin"
inline constexpr const char* JOB_TYPE_UNKNOWN = "JOB_TYPE_UNKNOWN";
inline constexpr const char* JOB_TYPE_SOON = "JOB_TYPE_SOON";  // a card marked "coming soon"
inline constexpr const char* JOB_HINT_UNKNOWN = "JOB_HINT_UNKNOWN";
inline constexpr const char* JOB_SOURCE_INCOMPLETE = "JOB_SOURCE_INCOMPLETE";

// A fresh form: no type, no sources, cron "0 0 22 * * *", timezone
// "Europe/Istanbul", no window, no bandwidth limit, "run_on_startup",
// retention 14 latest / 30 daily.
nlohmann::json initialForm();

// Everything the wizard's screens show that is not a catalogue text:
// {types: [{type, icon, label, popular, soon, description, defaultName,
//   recommendedCron|null}], hints: [{id, icon, type, name}],
//  products: {logo|mikro|eta|netsis: {presetKey, productName,
//   shortDescription, databaseNotes, defaultInstallPath}},
//  quickChoices: [{cron, label}], databaseEngines: [{kind, label}],
//  imapHost, initialForm}.
nlohmann::json wizardCatalogue();

// Choosing a type card, or an industry hint (which picks its type and
// proposes its own name): gives {type, name, cron}. The name is set only
// while it is empty; the cron is replaced by the type's recommended one when
// it has one. A card marked "coming soon" cannot be chosen (JOB_TYPE_SOON).
base::Result<nlohmann::json> chooseType(const nlohmann::json& form, std::string_view type,
                                        std::string_view hintId = {});

// The source that a type's form adds, from the fields typed into it:
//   folder, system, pst: {path}                -> {kind "folder", path} (as typed)
//   logo, mikro, eta, netsis: {installPath, database}
//                                              -> {kind: preset key, installPath, database}
//   database: {engine, host, database}         -> {kind: engine, host, database}
//   imap: {host, email}                        -> {kind "imap", host, username, port 993, ssl true}
// A required field left empty is JOB_SOURCE_INCOMPLETE.
base::Result<nlohmann::json> sourceFor(std::string_view type, const nlohmann::json& fields);

// The create body of a filled form, after the three checks in order (type,
// name, sources). Sends the window only when both ends are set, the
// description and exclude patterns only when not empty; enabled true, status
// "active"; no tags, hooks or metadata. The body still goes through the
// record's validation before it is sent.
base::Result<nlohmann::json> buildBody(const nlohmann::json& form);

// The update body of an edited job: the same checks and fields, without
// enabled and status (editing a paused job does not resume it), and without
// retention and exclude patterns, which the wizard does not show and the job
// keeps as they are.
base::Result<nlohmann::json> buildUpdateBody(const nlohmann::json& form);

// The form of a stored job, for editing it in the wizard.
nlohmann::json formFromJob(const nlohmann::json& job);

}  // namespace zelvora::jobs
