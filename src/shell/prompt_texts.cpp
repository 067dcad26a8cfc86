/*
 * Builds the texts of the dialogs the program shows for a site: permission requests, opening
 * another application and leaving a page. Every text is written in three languages as one Texts
 * array, and pick takes the entry whose index is the PromptLanguage value. fill then puts origins,
 * application names and schemes into the "{}" slots. Each function fills a PromptText: the
 * question, the detail joined from notes, and the two button labels, whose underscore marks the
 * mnemonic letter; only open_application_prompt sets the remember text.
 */
#include "shell/prompt_texts.hpp"

#include <array>
#include <vector>

namespace orlo::shell {

namespace {

// One text in each language, in the order of PromptLanguage.
using Texts = std::array<const char*, 3>;

std::string pick(PromptLanguage language, const Texts& texts) {
  // The enum value is used directly as the index, so the arrays must list English, Simplified and
  // Traditional Chinese in the enum's order.
  return texts[static_cast<size_t>(language)];
}

// Replaces each "{}" in turn with the next value.
std::string fill(std::string text, std::initializer_list<std::string_view> values) {
  // The search resumes after the inserted value, so a "{}" inside a value stays as it is:
  // fill("Allow {} to {}?", {"a{}", "b"}) gives "Allow a{} to b?". Surplus values are ignored, and
  // slots without a value keep "{}".
  size_t from = 0;
  for (std::string_view value : values) {
    const size_t at = text.find("{}", from);
    if (at == std::string::npos) break;
    text.replace(at, 2, value);
    from = at + value.size();
  }
  return text;
}

// What a kind of request asks for, to finish "Allow <site> to ...".
Texts wanted(std::string_view kind) {
  // Each kind maps to the ending of "Allow <site> to ..."; the English form reads, for example,
  // "Allow <origin> to use your camera?".
  if (kind == "microphone") return {"use your microphone", "使用你的麦克风", "使用你的麥克風"};
  if (kind == "camera") return {"use your camera", "使用你的摄像头", "使用你的相機"};
  if (kind == "microphone+camera")
    return {"use your microphone and camera", "使用你的麦克风和摄像头", "使用你的麥克風和相機"};
  if (kind == "screen") return {"share your screen", "共享你的屏幕", "分享你的螢幕"};
  if (kind == "geolocation") return {"know your location", "获取你的位置", "取得你的位置"};
  if (kind == "device-list")
    return {"see the names of your microphones and cameras", "查看你的麦克风和摄像头的名称",
            "查看你的麥克風和相機的名稱"};
  if (kind == "clipboard")
    return {"read what you copied to the clipboard", "读取你复制到剪贴板的内容",
            "讀取你複製到剪貼簿的內容"};
  if (kind == "notifications") return {"show notifications", "显示通知", "顯示通知"};
  if (kind == "protected-media")
    return {"play protected content", "播放受保护的内容", "播放受保護的內容"};
  if (kind == "storage-access")
    return {"use its cookies and website data here", "在此使用它的 Cookie 和网站数据",
            "在此使用它的 Cookie 和網站資料"};
  // Any kind not listed, including an empty one, gets this generic wording rather than an error.
  return {"use a feature of this computer", "使用此计算机的功能", "使用此電腦的功能"};
}

}  // namespace

PromptText permission_prompt(PromptLanguage language, const SiteAsking& asking, bool remembered,
                             bool proven) {
  PromptText text;
  text.question = fill(pick(language, {"Allow {} to {}?", "允许 {} {}？", "允許 {} {}？"}),
                       {asking.origin, pick(language, wanted(asking.kind))});
  std::vector<std::string> notes;
  // The notes come in a fixed order: where the request comes from, the unproven-frame warning,
  // then whether the answer is remembered. The last note is always added, so the detail is never
  // empty.
  if (asking.embedded())
    notes.push_back(
        fill(pick(language, {"It asks from within a page of {}.", "它在 {} 的页面中提出请求。",
                             "它在 {} 的頁面中提出請求。"}),
             {asking.top_origin}));
  if (!proven)
    notes.push_back(
        pick(language, {"The request may come from a frame embedded in this page.",
                        "此请求可能来自嵌入此页面的框架。", "此請求可能來自嵌入此頁面的框架。"}));
  notes.push_back(remembered
                      ? pick(language, {"Your answer is remembered for this site.",
                                        "你的选择将为此网站记住。", "你的選擇將為此網站記住。"})
                      : pick(language, {"You will be asked again next time.", "下次仍会询问你。",
                                        "下次仍會詢問你。"}));
  // A space separates notes but none comes before the first, in every language.
  for (const std::string& note : notes) text.detail += (text.detail.empty() ? "" : " ") + note;
  text.accept = pick(language, {"_Allow", "允许(_A)", "允許(_A)"});
  text.refuse = pick(language, {"_Deny", "拒绝(_D)", "拒絕(_D)"});
  return text;
}

PromptText open_application_prompt(PromptLanguage language, const std::string& application,
                                   const std::string& scheme, const SiteAsking& asking) {
  PromptText text;
  text.question = fill(pick(language, {"Open {}?", "打开 {}？", "開啟 {}？"}), {application});
  // The scheme gets its colon here, so "mailto" reads "mailto:" in both the detail and the check
  // box text.
  text.detail = fill(pick(language, {"{} wants to open a {} link with this application.",
                                     "{} 想用此应用程序打开一个 {} 链接。",
                                     "{} 想用此應用程式開啟一個 {} 連結。"}),
                     {asking.origin, scheme + ":"});
  if (asking.embedded())
    text.detail +=
        " " + fill(pick(language, {"It asks from within a page of {}.",
                                   "它在 {} 的页面中提出请求。", "它在 {} 的頁面中提出請求。"}),
                   {asking.top_origin});
  text.accept = pick(language, {"_Open", "打开(_O)", "開啟(_O)"});
  text.refuse = pick(language, {"_Cancel", "取消(_C)", "取消(_C)"});
  // The check box names the asking origin, not the top page, so the "always" choice applies to the
  // site that asked.
  text.remember =
      fill(pick(language, {"_Always allow {} to open {} links", "始终允许 {} 打开 {} 链接(_A)",
                           "一律允許 {} 開啟 {} 連結(_A)"}),
           {asking.origin, scheme + ":"});
  return text;
}

// No remember text is set, so this prompt has no check box.
PromptText leave_page_prompt(PromptLanguage language, const std::string& origin) {
  PromptText text;
  text.question = pick(language, {"Leave this page?", "离开此页面？", "離開此頁面？"});
  text.detail = fill(
      pick(language, {"Changes you made on {} may not be saved.",
                      "你在 {} 上所做的更改可能不会保存。", "你在 {} 上所做的變更可能不會儲存。"}),
      {origin});
  text.accept = pick(language, {"_Leave", "离开(_L)", "離開(_L)"});
  text.refuse = pick(language, {"_Stay", "留下(_S)", "留下(_S)"});
  return text;
}

}  // namespace orlo::shell
