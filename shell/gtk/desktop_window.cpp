/*
 * Hosts the page in a GTK window with a WebKit view. run registers the app scheme, so each request
 * on it is answered from the embedded asset table with the configured content policy. It connects
 * the script message handler that turns page messages into router calls and subscribes to the
 * event hub. It then blocks in a main loop until the window is destroyed or exit is called.
 * Replies, events, dialogs and window changes asked for from any thread are queued onto the main
 * loop. A shared alive flag lets callbacks that run late see that the window is gone.
 */
#include "shell/gtk/desktop_window.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string_view>

#include "shell/app/identity.h"
#include "shell/app/scope_dirs.h"
#include "shell/assets/asset_table.h"
#include "shell/gtk/rendering.h"

namespace zelvora::shell {

using nlohmann::json;

namespace {

// Runs `fn` on the main loop. Safe from any thread.
void onMainThread(std::function<void()> fn) {
  // The callable goes on the heap because GLib carries it as a plain pointer. The destroy notify
  // frees it after its single run.
  auto* boxed = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Returning G_SOURCE_REMOVE makes each queued callable run once.
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// JSON as a JavaScript expression: ASCII only, so no line separator or other
// character can end the script early.
std::string jsLiteral(const json& value) { return value.dump(-1, ' ', true, json::error_handler_t::replace); }

// Accepts the origin alone or anything under it after a slash. A URI that only begins with the
// same text, such as the origin followed by more host characters, is not the app.
bool isAppUri(std::string_view uri) {
  return uri == APP_ORIGIN || uri.starts_with(std::string(APP_ORIGIN) + "/");
}

}  // namespace

struct DesktopWindow::Impl {
  DesktopWindow* owner = nullptr;
  const ShellConfig* config = nullptr;
  Router* router = nullptr;
  EventHub* events = nullptr;
  // Zero means not subscribed. The destructor unsubscribes only when both the hub and an id are
  // set.
  EventHub::SubscriptionId subscription = 0;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // Created in run and quit by onWindowDestroy or exit. run's return follows from that.
  GMainLoop* loop = nullptr;
  // Shared with callbacks that may arrive after the window is gone.
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);

  // Runs with no callback, so the script's result and any error are dropped. Once onWindowDestroy
  // has cleared the view, it does nothing.
  void evaluate(const std::string& script) {
    if (view) webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // Answers every request on the app scheme. It gives 200 with the bytes, 404 when the URI is
  // outside the app origin or the path has no entry, and 500 when the entry exists but its blob
  // fails to inflate.
  static void serveAsset(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    const char* rawPath = webkit_uri_scheme_request_get_path(request);
    std::optional<Asset> asset;
    std::optional<std::string> bytes;
    if (isAppUri(uri) && rawPath) {
      asset = findAsset(rawPath);
      if (asset) bytes = assetBytes(*asset);
    }
    // For example, "/nope.js" finds no asset and gets 404. An entry whose blob is corrupt has an
    // asset but no bytes, and gets 500.
    const int status = bytes ? 200 : (asset ? 500 : 404);
    std::string body = bytes ? std::move(*bytes) : std::string(status == 404 ? "Not found" : "Corrupt asset");
    auto* gbytes = g_bytes_new(body.data(), body.size());
    auto* stream = g_memory_input_stream_new_from_bytes(gbytes);
    auto* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    // WebKit is given the bare MIME type, so "text/html; charset=utf-8" becomes "text/html". The
    // full value, charset included, still goes into the Content-Type header.
    std::string type = bytes ? std::string(asset->contentType) : "text/plain";
    if (const auto semi = type.find(';'); semi != std::string::npos) type.resize(semi);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The policy is attached to every response, error responses included.
    soup_message_headers_append(headers, "Content-Security-Policy", self->config->contentSecurityPolicy.c_str());
    soup_message_headers_append(headers, "Content-Type", bytes ? std::string(asset->contentType).c_str() : "text/plain");
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The local references are released once the request has been finished with the response.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(gbytes);
  }

  // Handles only a text message that parses as a JSON object with an integer id, and only while
  // the view is on the app origin. Anything else is dropped silently, since there is no id to
  // answer.
  static void onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Only our own page may call the core.
    const char* current = self->view ? webkit_web_view_get_uri(self->view) : nullptr;
    if (!current || !isAppUri(current) || !jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    auto message = json::parse(text, nullptr, false);
    g_free(text);
    if (!message.is_object() || !message.contains("id") || !message["id"].is_number_integer()) return;
    const auto id = message["id"].get<long long>();
    // The router may answer from another thread, or after the window has closed. So the reply is
    // posted to the main loop and skipped once alive is false; alive is captured by value so the
    // flag outlives Impl.
    auto respond = [alive = self->alive, self, id](json envelope) {
      onMainThread([alive, self, id, envelope = std::move(envelope)] {
        if (!*alive) return;
        // Resolves the page's pending call with this id. The && guard makes it do nothing when the
        // page has no bridge object.
        self->evaluate("window.__zelvoraBridge&&window.__zelvoraBridge.resolve(" + std::to_string(id) + "," +
                       jsLiteral(envelope) + ")");
      });
    };
    // A message with an id but no command still gets an error reply, so the page's call does not
    // stay pending.
    if (!message.contains("command") || !message["command"].is_string()) {
      return respond(errorEnvelope({"INVALID_REQUEST", "expected {id, command, args}", nullptr}));
    }
    // A missing or non-object args becomes an empty object, so each command receives an object.
    const auto args = message.contains("args") && message["args"].is_object() ? message["args"] : json::object();
    self->router->dispatch(message["command"].get<std::string>(), args, respond);
  }

  // Allows navigation only to the app origin or about:blank; every other navigation and new-window
  // request is refused. An http, https or mailto link the user followed is handed to the system's
  // default handler. Response decisions return FALSE and are left to WebKit's default handling.
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (isAppUri(uri) || uri == "about:blank")) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    // Leaving the app is refused; a link the user followed to the web or to
    // an e-mail address opens in the system's own program instead.
    webkit_policy_decision_ignore(decision);
    const bool external = uri.starts_with("https://") || uri.starts_with("http://") || uri.starts_with("mailto:");
    if (external && webkit_navigation_action_is_user_gesture(action)) {
      g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, nullptr, nullptr);
    }
    return TRUE;
  }

  // Automation sessions are given the one existing view rather than a new one.
  static GtkWidget* onCreateWebView(WebKitAutomationSession*, gpointer data) {
    return GTK_WIDGET(static_cast<Impl*>(data)->view);
  }

  static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* info = webkit_application_info_new();
    webkit_application_info_set_name(info, PRODUCT_NAME);
    webkit_application_info_set_version(info, 0, 1, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(onCreateWebView), data);
  }

  // A page's close request destroys the whole window, which then leads to onWindowDestroy.
  static void onViewClose(WebKitWebView*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->window) gtk_window_destroy(GTK_WINDOW(self->window));
  }

  // Clearing window and view makes evaluate and the dialog helpers treat the window as gone.
  // Quitting the loop lets run return.
  static void onWindowDestroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->window = nullptr;
    self->view = nullptr;
    if (self->loop) g_main_loop_quit(self->loop);
  }
};

DesktopWindow::DesktopWindow(bool automation) : impl_(std::make_unique<Impl>()), automation_(automation) {
  impl_->owner = this;
}

// Clears alive first, so callbacks already queued on the main loop do nothing once Impl is freed.
// The flag itself is shared and outlives this object.
DesktopWindow::~DesktopWindow() {
  *impl_->alive = false;
  if (impl_->events && impl_->subscription) impl_->events->unsubscribe(impl_->subscription);
  if (impl_->loop) g_main_loop_unref(impl_->loop);
}

std::expected<void, std::string> DesktopWindow::run(const ShellConfig& config, Router& router, EventHub& events,
                                                    const std::function<void()>& startupHook) {
  chooseRenderer();
  // Fails with a text when no display is available, so the caller can report it.
  if (!gtk_init_check()) return std::unexpected(std::string("cannot open a display"));
  auto& s = *impl_;
  s.config = &config;
  s.router = &router;
  s.events = &events;

  auto* context = webkit_web_context_get_default();
  // Every request on APP_SCHEME goes to serveAsset, with this Impl as its data.
  webkit_web_context_register_uri_scheme(context, APP_SCHEME, Impl::serveAsset, &s, nullptr);
  auto* security = webkit_web_context_get_security_manager(context);
  // Marking the scheme secure and CORS-enabled lets the page on it be treated as a secure origin
  // that fetch and cross-origin checks accept.
  webkit_security_manager_register_uri_scheme_as_secure(security, APP_SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, APP_SCHEME);
  if (automation_) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(Impl::onAutomationStarted), &s);
  }

  auto* content = webkit_user_content_manager_new();
  // The page posts to this handler name. If registering fails, the page would have no way to call
  // the core, so run fails.
  if (!webkit_user_content_manager_register_script_message_handler(content, "zelvora", nullptr)) {
    return std::unexpected(std::string("cannot register the bridge's message handler"));
  }
  g_signal_connect(content, "script-message-received::zelvora", G_CALLBACK(Impl::onScriptMessage), &s);
  s.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                        content, "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  auto* settings = webkit_web_view_get_settings(s.view);
  // Developer tools are on only when the environment variable read here is set, whatever its
  // value.
  webkit_settings_set_enable_developer_extras(settings, g_getenv("ZELVORA_DEVTOOLS") != nullptr);
  applyRendering(context, settings);
  g_signal_connect(s.view, "decide-policy", G_CALLBACK(Impl::onDecidePolicy), &s);
  g_signal_connect(s.view, "close", G_CALLBACK(Impl::onViewClose), &s);

  const auto& w = config.window;
  s.window = gtk_window_new();
  // The icon from the theme, searching also the program's own share/icons beside bin/.
  const auto icons = executableDir().parent_path() / "share" / "icons";
  gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(gtk_widget_get_display(s.window)), icons.c_str());
  // The theme icon is looked up by the bundle identifier.
  gtk_window_set_icon_name(GTK_WINDOW(s.window), std::string(BUNDLE_IDENTIFIER).c_str());
  gtk_window_set_title(GTK_WINDOW(s.window), w.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(s.window), w.width, w.height);
  gtk_window_set_resizable(GTK_WINDOW(s.window), w.resizable);
  gtk_window_set_decorated(GTK_WINDOW(s.window), w.decorations);
  gtk_window_set_deletable(GTK_WINDOW(s.window), w.closable);
  // The minimum size: the window cannot be made smaller than its content.
  gtk_widget_set_size_request(GTK_WIDGET(s.view), w.minWidth, w.minHeight);
  gtk_window_set_child(GTK_WINDOW(s.window), GTK_WIDGET(s.view));
  g_signal_connect(s.window, "destroy", G_CALLBACK(Impl::onWindowDestroy), &s);

  // Events may be published from any thread. Each is forwarded on the main loop to the page's
  // bridge as event(name, payload), and dropped once alive is false.
  s.subscription = events.subscribe([alive = s.alive, self = &s](const std::string& name, const json& payload) {
    onMainThread([alive, self, name, payload] {
      if (!*alive) return;
      self->evaluate("window.__zelvoraBridge&&window.__zelvoraBridge.event(" + jsLiteral(name) + "," +
                     jsLiteral(payload) + ")");
    });
  });

  // The hook runs after the window, view and subscription exist, but before the page loads and the
  // loop starts.
  if (startupHook) startupHook();
  s.loop = g_main_loop_new(nullptr, FALSE);
  // With page "index.html" this loads APP_ORIGIN + "/index.html", which serveAsset answers from
  // the table.
  webkit_web_view_load_uri(s.view, (std::string(APP_ORIGIN) + "/" + w.page).c_str());
  gtk_window_present(GTK_WINDOW(s.window));
  // Blocks until onWindowDestroy or exit quits the loop.
  g_main_loop_run(s.loop);
  *s.alive = false;
  // If exit ended the loop, the window still exists and is destroyed here. If the user closed it,
  // onWindowDestroy has already set window to null.
  if (s.window) gtk_window_destroy(GTK_WINDOW(s.window));
  return {};
}

// Shows a folder chooser from any thread. done gets the chosen folder's local path, or nullopt on
// cancel or when the choice has no local path.
void DesktopWindow::pickFolder(const std::string& title, const std::string& defaultPath,
                               std::function<void(std::optional<std::string>)> done) {
  onMainThread([this, title, defaultPath, done = std::move(done)] {
    auto* parent = impl_->window ? GTK_WINDOW(impl_->window) : nullptr;
    // An empty title falls back to a built-in default title.
    auto* chooser = gtk_file_chooser_native_new(title.empty() ? "Klasör seç" : title.c_str(), parent,
                                                GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    if (!defaultPath.empty()) {
      auto* folder = g_file_new_for_path(defaultPath.c_str());
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder, nullptr);
      g_object_unref(folder);
    }
    // The callback is copied to the heap for the signal's data pointer. The handler frees it after
    // its single call and also releases the chooser.
    auto* boxed = new std::function<void(std::optional<std::string>)>(done);
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
                       auto* callback = static_cast<std::function<void(std::optional<std::string>)>*>(data);
                       std::optional<std::string> path;
                       if (response == GTK_RESPONSE_ACCEPT) {
                         if (auto* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
                           if (char* p = g_file_get_path(file)) {
                             path = p;
                             g_free(p);
                           }
                           g_object_unref(file);
                         }
                       }
                       (*callback)(path);
                       delete callback;
                       g_object_unref(dialog);
                     }),
                     boxed);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  });
}

// The same flow as pickFolder in save mode. A non-empty defaultPath preselects that file.
void DesktopWindow::pickSaveFile(const std::string& title, const std::string& defaultPath,
                                 std::function<void(std::optional<std::string>)> done) {
  onMainThread([this, title, defaultPath, done = std::move(done)] {
    auto* parent = impl_->window ? GTK_WINDOW(impl_->window) : nullptr;
    auto* chooser = gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    if (!defaultPath.empty()) {
      auto* file = g_file_new_for_path(defaultPath.c_str());
      gtk_file_chooser_set_file(GTK_FILE_CHOOSER(chooser), file, nullptr);
      g_object_unref(file);
    }
    auto* boxed = new std::function<void(std::optional<std::string>)>(done);
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
                       auto* callback = static_cast<std::function<void(std::optional<std::string>)>*>(data);
                       std::optional<std::string> path;
                       if (response == GTK_RESPONSE_ACCEPT) {
                         if (auto* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
                           if (char* p = g_file_get_path(file)) {
                             path = p;
                             g_free(p);
                           }
                           g_object_unref(file);
                         }
                       }
                       (*callback)(path);
                       delete callback;
                       g_object_unref(dialog);
                     }),
                     boxed);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  });
}

// Ok shows an information message and the other button sets show a question. done gets true only
// for Yes or Ok; No, Cancel or closing the dialog gives false.
void DesktopWindow::message(const std::string& title, const std::string& text, Buttons buttons,
                            std::function<void(bool)> done) {
  onMainThread([this, title, text, buttons, done = std::move(done)] {
    auto* parent = impl_->window ? GTK_WINDOW(impl_->window) : nullptr;
    const auto gtkButtons = buttons == Buttons::YesNo      ? GTK_BUTTONS_YES_NO
                            : buttons == Buttons::OkCancel ? GTK_BUTTONS_OK_CANCEL
                                                           : GTK_BUTTONS_OK;
    auto* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          buttons == Buttons::Ok ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
                                          gtkButtons, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    auto* boxed = new std::function<void(bool)>(done);
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                       auto* callback = static_cast<std::function<void(bool)>*>(data);
                       (*callback)(response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK);
                       delete callback;
                       gtk_window_destroy(GTK_WINDOW(d));
                     }),
                     boxed);
    gtk_window_present(GTK_WINDOW(dialog));
  });
}

// Records the code and asks the loop to quit from any thread. The alive check makes a queued quit
// do nothing once the window is gone.
void DesktopWindow::exit(int code) {
  exitCode_ = code;
  onMainThread([alive = impl_->alive, this] {
    if (*alive && impl_->loop) g_main_loop_quit(impl_->loop);
  });
}

// Raises the window from any thread. Once the window has been destroyed, it does nothing.
void DesktopWindow::present() {
  onMainThread([alive = impl_->alive, this] {
    if (*alive && impl_->window) gtk_window_present(GTK_WINDOW(impl_->window));
  });
}

// Sets restart_ before asking the loop to quit with code 0, so the flag is already set when run
// returns.
void DesktopWindow::restart() {
  restart_ = true;
  exit(0);
}

}  // namespace zelvora::shell
