#include "extensions/settings_pages.hpp"

#include <filesystem>

#include "app/window/labels.hpp"
#include "extensions/extension_folders.hpp"
#include "extensions/extension_state.hpp"
#include "extensions/json_file.hpp"
#include "extensions/settings_notes.hpp"
#include "shell/log.hpp"
#include "shell/url/encoding.hpp"
#include "util/unicode_text.hpp"

namespace orlo {

namespace {

struct Registry {
  std::vector<std::optional<SettingsPage>> slots;
  size_t pending = 0;
};

Registry& registry() {
  static Registry r;
  return r;
}

std::atomic<bool>& polling_flag() {
  static std::atomic<bool> flag{true};
  return flag;
}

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

void close_page(size_t index) {
  if (auto page = take_settings_page(index)) (void)page->view->close();
}

// The shell's clock drives the two waits, so a restart or a poll never blocks a thread.
void restart_wait_thread(const shell::AppHandle& app, size_t index) {
  std::weak_ptr<shell::App> weak = app;
  app->spawn_task_after(kRestartWait, [weak, index] {
    if (auto a = weak.lock()) a->post_to_ui_thread([index] { after_extension_restart(index); });
  });
}

void settings_poll_thread(std::weak_ptr<shell::App> weak) {
  if (!settings_polling()) return;
  auto app = weak.lock();
  if (!app) return;
  app->spawn_task_after(kSettingsPollInterval, [weak] {
    auto a = weak.lock();
    if (!a) return;
    a->post_to_ui_thread([weak] {
      if (auto ui = weak.lock()) poll_settings_pages(ui);
    });
    settings_poll_thread(weak);
  });
}

void on_settings_snapshot(size_t index, const shell::Result<std::string>& result) {
  keep_settings_snapshot(index, decode_script_answer(result));
}

void finish_settings_apply(size_t index) {
  SettingsPage* page = settings_page_at(index);
  if (!page) return;
  if (page->incognito) {
    page->status = SettingsPageStatus::Finished;
    close_page(index);
    return;
  }
  page->status = SettingsPageStatus::Watching;
  reload_settings_page(index);
}

void reload_app_windows() {
  auto app = settings_app_handle();
  if (!app) return;
  for (const auto& window : app->list_windows()) {
    if (!is_app_window_label(window->label())) continue;
    if (auto ran = window->eval(kWindowReload); !ran)
      shell::log_line("[Orlo] Could not reload " + window->label() +
                      " for the extension settings: " + ran.error().text);
  }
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

  const ExtensionIdMap ids = extension_ids_copy();
  std::vector<SettingsPageCandidate> candidates;
  for (const auto& path : list_extension_folders(host->extensions_dir))
    if (auto candidate = settings_page_candidate(host->incognito, ids, path))
      candidates.push_back(std::move(*candidate));
  if (candidates.empty()) return;

  auto profile = host->view->profile();
  if (!profile) {
    shell::log_line("[Orlo] Could not open the extensions' settings pages: " +
                    profile.error().text);
    set_pending_settings_pages(0);
    polling_flag() = false;
    return;
  }

  set_pending_settings_pages(candidates.size());
  for (const auto& c : candidates) {
    auto called = host->view->create_hidden_webview(
        *profile, [c, incognito = host->incognito](shell::Result<shell::HiddenWebViewHandle> made) {
          on_settings_page_created(c.folder, c.base_url, incognito, c.page_mode, made);
        });
    if (!called) {
      shell::log_line("[Orlo] Could not open the settings page of " + c.folder + ": " +
                      called.error().text);
      set_pending_settings_pages(pending_settings_pages() > 0 ? pending_settings_pages() - 1 : 0);
    }
  }

  stop_polling_when_idle();
  if (settings_polling()) settings_poll_thread(host->app);
}

void on_settings_page_created(const std::string& folder, const std::string& base_url,
                              bool incognito, PageMode mode,
                              const shell::Result<shell::HiddenWebViewHandle>& created) {
  set_pending_settings_pages(pending_settings_pages() > 0 ? pending_settings_pages() - 1 : 0);
  if (!created || !*created) {
    shell::log_line("[Orlo] Could not open the settings page of " + folder);
    stop_polling_when_idle();
    return;
  }
  const shell::HiddenWebViewHandle& view = *created;
  if (auto loaded = view->navigate(base_url + settings_page_name(mode)); !loaded) {
    shell::log_line("[Orlo] Could not open the settings page of " + folder + ": " +
                    loaded.error().text);
    (void)view->close();
    stop_polling_when_idle();
    return;
  }
  register_settings_page(
      SettingsPage{base_url, folder, "", incognito, static_cast<SettingsPageStatus>(mode), view});
}

void poll_settings_pages(const shell::AppHandle& app) {
  std::weak_ptr<shell::App> weak = app;
  for (const auto& [index, view] : live_settings_pages()) {
    log_ask_failure(
        view->execute_script(kStatusQuestion, [weak, index](shell::Result<std::string> result) {
          if (auto a = weak.lock()) on_settings_status(a, index, result);
        }));
  }
}

std::string decode_script_answer(const shell::Result<std::string>& result) {
  if (!result) return "";
  auto value = parse_json_text(*result);
  if (!value || !value->is_string()) return "";
  return value->get<std::string>();
}

void on_settings_status(const shell::AppHandle& app, size_t index,
                        const shell::Result<std::string>& result) {
  auto [action, view] = judge_settings_status(index, decode_script_answer(result));
  switch (action) {
    case SettingsPageAction::NoPage:
    case SettingsPageAction::None:
      return;
    case SettingsPageAction::FetchSnapshot:
      log_ask_failure(view->execute_script(
          kSnapshotQuestion,
          [index](shell::Result<std::string> answer) { on_settings_snapshot(index, answer); }));
      return;
    case SettingsPageAction::ReloadPage:
      reload_settings_page(index);
      return;
    case SettingsPageAction::ClosePage:
      close_page(index);
      stop_polling_when_idle();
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
    size_t index, const std::string& answer) {
  SettingsPage* page = settings_page_at(index);
  if (!page) return {SettingsPageAction::NoPage, nullptr};
  const auto words = split_words(answer);
  if (words.size() < 2) return {SettingsPageAction::None, page->view};
  const std::string& state = words[0];
  const std::string id = words.size() > 2 ? words[2] : "";

  switch (page->status) {
    case SettingsPageStatus::Applying:
      if (state == "written") {
        if (!page->incognito) {
          note_seen_id(page->folder, id);
          note_applied(page->folder, id);
        }
        page->status = SettingsPageStatus::Finished;
        return {SettingsPageAction::RestartExtension, page->view};
      }
      if (state == "failed") {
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
      if (!page->incognito && state == "ready" && !id.empty() && id != page->last_id)
        return {SettingsPageAction::FetchSnapshot, page->view};
      return {SettingsPageAction::None, page->view};
  }
  return {SettingsPageAction::None, page->view};
}

void keep_settings_snapshot(size_t index, const std::string& text) {
  SettingsPage* page = settings_page_at(index);
  if (!page) return;
  auto snapshot = parse_json_text(text);
  if (!snapshot || !snapshot->is_object()) return;
  auto id = snapshot->find("id");
  if (id == snapshot->end() || !id->is_string()) return;
  auto dir = settings_notes_dir();
  if (!dir) return;
  const std::string path = (std::filesystem::path(*dir) / (page->folder + ".json")).string();
  if (auto written = write_file_atomically(path, text); !written) {
    shell::log_line("[Orlo] Could not keep the settings of the extension " + page->folder + ": " +
                    written.error().text);
    return;
  }
  const std::string snapshot_id = id->get<std::string>();
  note_seen_id(page->folder, snapshot_id);
  page->last_id = snapshot_id;
}

void after_extension_restart(size_t index) {
  finish_settings_apply(index);
  stop_polling_when_idle();
  reload_app_windows();
}

void reload_settings_page(size_t index) {
  if (SettingsPage* page = settings_page_at(index))
    load_settings_page(page->view, page->base_url + kSettingsPageFile);
}

void stop_polling_when_idle() {
  if (settings_pages_empty() && pending_settings_pages() == 0) polling_flag() = false;
}

bool is_app_window_label(const std::string& label) {
  return label == kMainWindowLabel ||
         (label.starts_with(kWindowLabelPrefix) && !label.starts_with(kPopupLabelPrefix));
}

size_t register_settings_page(SettingsPage page) {
  registry().slots.emplace_back(std::move(page));
  return registry().slots.size() - 1;
}

std::optional<SettingsPage> take_settings_page(size_t index) {
  if (index >= registry().slots.size()) return std::nullopt;
  auto page = std::move(registry().slots[index]);
  registry().slots[index].reset();
  return page;
}

SettingsPage* settings_page_at(size_t index) {
  if (index >= registry().slots.size() || !registry().slots[index]) return nullptr;
  return &*registry().slots[index];
}

std::vector<std::pair<size_t, shell::HiddenWebViewHandle>> live_settings_pages() {
  std::vector<std::pair<size_t, shell::HiddenWebViewHandle>> live;
  for (size_t i = 0; i < registry().slots.size(); ++i)
    if (registry().slots[i]) live.emplace_back(i, registry().slots[i]->view);
  return live;
}

bool settings_pages_empty() {
  for (const auto& slot : registry().slots)
    if (slot) return false;
  return true;
}

size_t pending_settings_pages() { return registry().pending; }

void set_pending_settings_pages(size_t count) { registry().pending = count; }

bool settings_polling() { return polling_flag().load(); }

void reset_settings_pages_for_tests() {
  registry().slots.clear();
  registry().pending = 0;
  polling_flag() = true;
}

}  // namespace orlo
