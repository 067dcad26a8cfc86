/*
 * Drives the hidden settings pages. open_settings_pages gathers candidates and asks the main
 * window's web view for one hidden page each; on_settings_page_created navigates each new page and
 * registers it; a self-rescheduling task then polls every page's status. Each answer goes through
 * judge_settings_status, which moves the page's status on and picks an action for
 * on_settings_status: keep a snapshot, reload, close, or restart the extension and later reload
 * the app windows. Callbacks hold weak pointers and find their page again by registry index, and
 * the pending count with the polling flag decides when polling ends.
 */
#include "extensions/settings_pages.hpp"

#include <filesystem>

#include "app/window/labels.hpp"
#include "extensions/extension_folders.hpp"
#include "extensions/json_file.hpp"
#include "extensions/settings_notes.hpp"
#include "shell/log.hpp"
#include "shell/url/encoding.hpp"
#include "util/unicode_text.hpp"

namespace orlo {

namespace {

// Splits by code point on Unicode white space, and runs of spaces give no empty words: "ready  1
// abc" gives three words.
std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  std::u32string word;
  auto flush = [&] {
    if (!word.empty()) words.push_back(shell::url_detail::code_points_to_utf8(word));
    word.clear();
  };
  for (char32_t c : shell::url_detail::utf8_to_code_points(text)) {
    if (is_unicode_white_space(c))
      flush();
    else
      word.push_back(c);
  }
  flush();
  return words;
}

void log_ask_failure(const shell::Status& called) {
  if (!called) shell::log_line("[Orlo] Could not ask a settings page: " + called.error().text);
}

void load_settings_page(const shell::HiddenWebViewHandle& view, const std::string& address) {
  if (auto loaded = view->navigate(address); !loaded)
    shell::log_line("[Orlo] Could not load a settings page: " + loaded.error().text);
}

void close_page(SettingsPageRegistry& pages, size_t index) {
  if (auto page = pages.take(index)) (void)page->view->close();
}

// The shell's clock drives the two waits, so a restart or a poll never blocks a thread.
void restart_wait_thread(const shell::AppHandle& app, size_t index) {
  // After kRestartWait on the shell's timer, after_extension_restart runs on the UI thread; the
  // weak pointer drops the step if the app is gone by then.
  std::weak_ptr<shell::App> weak = app;
  app->spawn_task_after(kRestartWait, [weak, index] {
    if (auto a = weak.lock())
      a->post_to_ui_thread([weak, index] {
        if (auto ui = weak.lock()) after_extension_restart(*ui, index);
      });
  });
}

void settings_poll_thread(std::weak_ptr<shell::App> weak, std::weak_ptr<ExtensionState> state) {
  auto extensions = state.lock();
  // Checked at the start of every round, so once polling stops, the task already scheduled posts
  // one more poll and then ends the chain.
  if (!extensions || !extensions->settings_pages.polling()) return;
  auto app = weak.lock();
  if (!app) return;
  app->spawn_task_after(kSettingsPollInterval, [weak, state] {
    auto a = weak.lock();
    if (!a) return;
    a->post_to_ui_thread([weak] {
      if (auto ui = weak.lock()) poll_settings_pages(ui);
    });
    settings_poll_thread(weak, state);
  });
}

void finish_settings_apply(SettingsPageRegistry& pages, size_t index) {
  auto page = pages.at(index);
  if (!page) return;
  // An incognito page has nothing left to watch, so it is closed; any other page is reloaded
  // without "#apply" and goes on watching.
  if (page->incognito) {
    page->status = SettingsPageStatus::Finished;
    close_page(pages, index);
    return;
  }
  page->status = SettingsPageStatus::Watching;
  reload_settings_page(pages, index);
}

void reload_app_windows(shell::App& app) {
  // Only app windows run kWindowReload, which skips about: pages and waits for the load event if
  // the document is still loading; a window that fails is logged and the rest still run.
  for (const auto& window : app.list_windows()) {
    if (!is_app_window_label(window->label())) continue;
    if (auto ran = window->eval(kWindowReload); !ran)
      shell::log_line("[Orlo] Could not reload " + window->label() +
                      " for the extension settings: " + ran.error().text);
  }
}

void create_settings_pages(const ExtensionHostHandle& host, shell::NativeWebView& view,
                           const std::vector<SettingsPageCandidate>& candidates) {
  SettingsPageRegistry& pages = host->state->settings_pages;
  auto profile = view.profile();
  if (!profile) {
    shell::log_line("[Orlo] Could not open the extensions' settings pages: " +
                    profile.error().text);
    // With no profile no page can be made, so the pending count is cleared and polling stops at
    // once.
    pages.set_pending(0);
    pages.stop_polling();
    return;
  }

  // Every creation report and every failed request counts this down, and polling may stop only
  // when it reaches zero with no page open.
  pages.set_pending(candidates.size());
  std::weak_ptr<ExtensionState> weak_state = host->state;
  for (const auto& c : candidates) {
    auto called =
        view.create_hidden_webview(*profile, [c, weak_state, incognito = host->incognito](
                                                 shell::Result<shell::HiddenWebViewHandle> made) {
          if (auto state = weak_state.lock())
            on_settings_page_created(*state, c.folder, c.base_url, incognito, c.page_mode, made);
        });
    if (!called) {
      shell::log_line("[Orlo] Could not open the settings page of " + c.folder + ": " +
                      called.error().text);
      pages.count_down_pending();
    }
  }

  // If every request failed, nothing is open or pending and polling stops here; otherwise the poll
  // chain starts.
  pages.stop_polling_when_idle();
  if (pages.polling()) settings_poll_thread(host->app, host->state);
}

}  // namespace

std::string settings_page_name(PageMode mode) {
  std::string name = kSettingsPageFile;
  if (mode == PageMode::Apply) name += "#apply";
  return name;
}

void open_settings_pages(const ExtensionHostHandle& host) {
  auto main = host->app->find_window(kMainWindowLabel);
  if (!main || !main->native_handle()) return;

  const ExtensionIdMap ids = host->state->ids();
  std::vector<SettingsPageCandidate> candidates;
  for (const auto& path : list_extension_folders(host->extensions_dir))
    if (auto candidate = settings_page_candidate(host->state->notes, host->incognito, ids, path))
      candidates.push_back(std::move(*candidate));
  if (candidates.empty()) return;

  auto handed = host->with_view([host, candidates](shell::NativeWebView& view) {
    create_settings_pages(host, view, candidates);
  });
  if (!handed) {
    shell::log_line("[Orlo] Could not open the extensions' settings pages: " + handed.error().text);
    host->state->settings_pages.stop_polling();
  }
}

void on_settings_page_created(ExtensionState& state, const std::string& folder,
                              const std::string& base_url, bool incognito, PageMode mode,
                              const shell::Result<shell::HiddenWebViewHandle>& created) {
  SettingsPageRegistry& pages = state.settings_pages;
  pages.count_down_pending();
  // The pending count drops on every report, success or not, so a failed last page still lets
  // polling stop.
  if (!created || !*created) {
    shell::log_line("[Orlo] Could not open the settings page of " + folder);
    pages.stop_polling_when_idle();
    return;
  }
  const shell::HiddenWebViewHandle& view = *created;
  if (auto loaded = view->navigate(base_url + settings_page_name(mode)); !loaded) {
    shell::log_line("[Orlo] Could not open the settings page of " + folder + ": " +
                    loaded.error().text);
    (void)view->close();
    pages.stop_polling_when_idle();
    return;
  }
  // The status is the mode's number: Apply 0 becomes Applying 0 and Watch 2 becomes Watching 2.
  // last_id starts empty, so the first ready id always differs from it.
  pages.add(
      SettingsPage{base_url, folder, "", incognito, static_cast<SettingsPageStatus>(mode), view});
}

void poll_settings_pages(const shell::AppHandle& app) {
  auto state = extension_state(*app);
  if (!state) return;
  std::weak_ptr<shell::App> weak = app;
  // live() returns a copy of the index and view pairs, so answers that close pages do not disturb
  // this loop; each answer looks its page up again by index.
  for (const auto& [index, view] : state->settings_pages.live()) {
    log_ask_failure(
        view->execute_script(kStatusQuestion, [weak, index](shell::Result<std::string> result) {
          if (auto a = weak.lock()) on_settings_status(a, index, result);
        }));
  }
}

std::string decode_script_answer(const shell::Result<std::string>& result) {
  // The script result arrives as JSON text: "\"ready 1 abc\"" decodes to ready 1 abc, while a
  // failure, bad JSON or a non-string such as 0 gives "".
  if (!result) return "";
  auto value = parse_json_text(*result);
  if (!value || !value->is_string()) return "";
  return value->get<std::string>();
}

void on_settings_status(const shell::AppHandle& app, size_t index,
                        const shell::Result<std::string>& result) {
  auto state = extension_state(*app);
  if (!state) return;
  auto [action, view] = judge_settings_status(*state, index, decode_script_answer(result));
  std::weak_ptr<ExtensionState> weak_state = state;
  switch (action) {
    case SettingsPageAction::NoPage:
    case SettingsPageAction::None:
      return;
    case SettingsPageAction::FetchSnapshot:
      log_ask_failure(view->execute_script(
          kSnapshotQuestion, [weak_state, index](shell::Result<std::string> answer) {
            if (auto s = weak_state.lock())
              keep_settings_snapshot(*s, index, decode_script_answer(answer));
          }));
      return;
    case SettingsPageAction::ReloadPage:
      reload_settings_page(state->settings_pages, index);
      return;
    case SettingsPageAction::ClosePage:
      close_page(state->settings_pages, index);
      state->settings_pages.stop_polling_when_idle();
      return;
    case SettingsPageAction::RestartExtension:
      // The answer tells nothing: the extension restarts under the page.
      log_ask_failure(view->execute_script(kRestartCall, [](shell::Result<std::string> answer) {
        (void)decode_script_answer(answer);
      }));
      restart_wait_thread(app, index);
      return;
  }
}

std::pair<SettingsPageAction, shell::HiddenWebViewHandle> judge_settings_status(
    ExtensionState& state, size_t index, const std::string& answer) {
  auto page = state.settings_pages.at(index);
  if (!page) return {SettingsPageAction::NoPage, nullptr};
  const auto words = split_words(answer);
  // Fewer than two words, such as the "" from a page without window.orloSettings, means there is
  // nothing to report yet.
  if (words.size() < 2) return {SettingsPageAction::None, page->view};
  const std::string& word = words[0];
  // Example: "written 3 abc" gives the word "written" and the id "abc"; with only two words the id
  // is empty.
  const std::string id = words.size() > 2 ? words[2] : "";

  switch (page->status) {
    case SettingsPageStatus::Applying:
      if (word == "written") {
        // In a private profile nothing is noted; otherwise the id is noted both as seen and as
        // applied.
        if (!page->incognito) {
          state.notes.note_seen_id(page->folder, id);
          state.notes.note_applied(page->folder, id);
        }
        page->status = SettingsPageStatus::Finished;
        // Finished makes the polls during the restart wait do nothing until
        // after_extension_restart.
        return {SettingsPageAction::RestartExtension, page->view};
      }
      if (word == "failed") {
        // A failed apply closes an incognito page; any other page falls back to watching and is
        // reloaded without "#apply".
        if (page->incognito) {
          page->status = SettingsPageStatus::Finished;
          return {SettingsPageAction::ClosePage, page->view};
        }
        page->status = SettingsPageStatus::Watching;
        return {SettingsPageAction::ReloadPage, page->view};
      }
      return {SettingsPageAction::None, page->view};
    case SettingsPageStatus::Finished:
      return {SettingsPageAction::None, page->view};
    case SettingsPageStatus::Watching:
      // A snapshot is fetched only outside private profiles, and only for a "ready" answer whose
      // id is set and differs from last_id. last_id changes only after the file is written, so a
      // failed write brings another fetch on a later poll.
      if (!page->incognito && word == "ready" && !id.empty() && id != page->last_id)
        return {SettingsPageAction::FetchSnapshot, page->view};
      return {SettingsPageAction::None, page->view};
  }
  return {SettingsPageAction::None, page->view};
}

void keep_settings_snapshot(ExtensionState& state, size_t index, const std::string& text) {
  auto page = state.settings_pages.at(index);
  if (!page) return;
  auto snapshot = parse_json_text(text);
  // The snapshot must be a JSON object with a string "id"; anything else is dropped without a
  // note.
  if (!snapshot || !snapshot->is_object()) return;
  auto id = snapshot->find("id");
  if (id == snapshot->end() || !id->is_string()) return;
  const auto& dir = state.notes.folder();
  if (!dir) return;
  const std::string path = (std::filesystem::path(*dir) / (page->folder + ".json")).string();
  const std::string snapshot_id = id->get<std::string>();
  // The id counts as kept once the file is on disk.
  state.notes.write(path, text, [&state, page, snapshot_id](shell::Status written) {
    if (!written) {
      shell::log_line("[Orlo] Could not keep the settings of the extension " + page->folder + ": " +
                      written.error().text);
      return;
    }
    // The id is noted as seen and kept as last_id only after a successful write, so the next poll
    // with the same id asks for nothing.
    state.notes.note_seen_id(page->folder, snapshot_id);
    page->last_id = snapshot_id;
  });
}

void after_extension_restart(shell::App& app, size_t index) {
  auto state = extension_state(app);
  if (!state) return;
  finish_settings_apply(state->settings_pages, index);
  // With this page closed or back to watching, polling stops if no other page is open or being
  // made.
  state->settings_pages.stop_polling_when_idle();
  reload_app_windows(app);
}

void reload_settings_page(const SettingsPageRegistry& pages, size_t index) {
  if (auto page = pages.at(index))
    load_settings_page(page->view, page->base_url + kSettingsPageFile);
}

bool is_app_window_label(const std::string& label) {
  // Example, going by the header: "orlo" and other "orlo-" labels count, but "orlo-popup-" labels
  // do not.
  return label == kMainWindowLabel ||
         (label.starts_with(kWindowLabelPrefix) && !label.starts_with(kPopupLabelPrefix));
}

}  // namespace orlo
