/*
 * Builds the two substitute pages as complete HTML strings from fixed text tables in three
 * languages, and installs a load-failure handler that shows one of them. texts_for picks a table,
 * and failure_text and with_product fill in the message. page then assembles the document,
 * escaping every text for HTML and writing the address a second time as a script string for the
 * reload control. load_error_page and stopped_page differ only in heading, message and whether the
 * control is a button or a link.
 */
#include "app/recovery/error_pages.hpp"

#include "shell/json.hpp"
#include "shell/log.hpp"

namespace orlo {

namespace {

// "{product}" in a text stands for the product's name.
struct PageTexts {
  const char* lang;
  const char* cannot_open;
  const char* host_not_found;
  const char* cannot_connect;
  const char* timed_out;
  const char* certificate;
  const char* other;
  const char* retry;
  const char* stopped;
  const char* stopped_why;
  const char* reload;
  const char* keys;
};

// Aggregate initialisation is positional, so each string lands in the PageTexts field of the same
// place; adding a field means adding a string at that place in all three tables.
constexpr PageTexts kEnglish{
    "en",
    "This page could not be opened",
    "{product} could not find the server of this address. Check your internet connection, "
    "or try again later.",
    "{product} could not connect to the site. The site may be down, or your internet "
    "connection may be off.",
    "The site took too long to answer.",
    "The site's security certificate is not valid, so {product} did not open it.",
    "{product} could not open the page.",
    "Retry",
    "This page stopped working",
    "It ended several times in a short while, so {product} did not load it again by itself.",
    "Reload",
    "or press Ctrl+R or F5",
};

constexpr PageTexts kSimplifiedChinese{
    "zh-Hans",
    "无法打开此页面",
    "{product} 找不到此地址的服务器。请检查网络连接，或稍后重试。",
    "{product} 无法连接到该网站。网站可能已关闭，或网络连接已断开。",
    "网站响应时间过长。",
    "该网站的安全证书无效，因此 {product} 没有打开它。",
    "{product} 无法打开此页面。",
    "重试",
    "此页面已停止运行",
    "它在短时间内多次意外结束，因此 {product} 没有自动重新加载。",
    "重新加载",
    "或按 Ctrl+R 或 F5",
};

constexpr PageTexts kTraditionalChinese{
    "zh-Hant",
    "無法開啟此頁面",
    "{product} 找不到此位址的伺服器。請檢查網路連線，或稍後再試。",
    "{product} 無法連線到該網站。網站可能已關閉，或網路連線已中斷。",
    "網站回應時間過長。",
    "該網站的安全性憑證無效，因此 {product} 沒有開啟它。",
    "{product} 無法開啟此頁面。",
    "重試",
    "此頁面已停止運作",
    "它在短時間內多次意外結束，因此 {product} 沒有自動重新載入。",
    "重新載入",
    "或按 Ctrl+R 或 F5",
};

// English and any value without a case fall through to the English table, so a language added
// without a case still gets complete texts.
const PageTexts& texts_for(TextLanguage language) {
  switch (language) {
    case TextLanguage::SimplifiedChinese:
      return kSimplifiedChinese;
    case TextLanguage::TraditionalChinese:
      return kTraditionalChinese;
    case TextLanguage::English:
      break;
  }
  return kEnglish;
}

// Works byte by byte and replaces only the five ASCII characters special in HTML text and
// attributes, so multibyte UTF-8 passes through untouched; for example a<b & "c" becomes a&lt;b
// &amp; &quot;c&quot;.
std::string escape_html(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A JavaScript string literal that cannot end the script element it stands in.
std::string script_string(const std::string& text) {
  // A quoted JSON string written on one line is also a valid JavaScript string literal.
  const std::string json =
      shell::Json(text).dump(-1, ' ', true, shell::Json::error_handler_t::replace);
  std::string out;
  for (char c : json) {
    if (c == '<')
      out += "\\u003c";
    else if (c == '>')
      out += "\\u003e";
    else if (c == '&')
      out += "\\u0026";
    else
      out += c;
  }
  return out;
}

std::string with_product(const char* text, const std::string& product) {
  std::string out = text;
  const std::string marker = "{product}";
  // Only the first marker is replaced, and each text in the tables holds at most one; a text
  // without the marker is returned unchanged.
  if (auto at = out.find(marker); at != std::string::npos) out.replace(at, marker.size(), product);
  return out;
}

// Other and any unmatched kind fall through to the generic text.
const char* failure_text(const PageTexts& texts, shell::LoadFailureKind kind) {
  switch (kind) {
    case shell::LoadFailureKind::HostNotFound:
      return texts.host_not_found;
    case shell::LoadFailureKind::CannotConnect:
      return texts.cannot_connect;
    case shell::LoadFailureKind::TimedOut:
      return texts.timed_out;
    case shell::LoadFailureKind::Certificate:
      return texts.certificate;
    case shell::LoadFailureKind::Other:
      break;
  }
  return texts.other;
}

// Canvas and CanvasText together with color-scheme light dark let the page follow the system's
// light or dark theme without any script.
constexpr const char* kStyle =
    "<style>:root{color-scheme:light dark}"
    "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
    "font:15px/1.5 system-ui,sans-serif;background:Canvas;color:CanvasText}"
    "main{max-width:34em;padding:2em}h1{font-size:1.4em;font-weight:600;margin:0 0 .6em}"
    ".product{opacity:.7;margin:0 0 1.4em}.address{font-family:monospace;word-break:break-all;"
    "opacity:.8}.again{margin-top:1.6em}button{font:inherit;padding:.4em 1.4em}"
    ".keys{opacity:.7;margin-left:.8em}</style>";

// The page, whose control (the element with the id "again") loads the address again. The
// shell takes Ctrl+R and F5 itself on these pages.
std::string page(const PageTexts& texts, const ErrorPageSettings& settings,
                 const std::string& heading, const std::string& text, const std::string& address,
                 const std::string& control) {
  // The product name is escaped once and used twice. heading, text, address and the keys hint are
  // escaped here, but control is inserted as given because callers pass ready markup. The click
  // handler cancels the default action, so the link's # is not followed, and location.replace
  // loads the address without adding a history entry.
  const std::string product = escape_html(settings.product);
  return std::string("<!DOCTYPE html><html lang=\"") + texts.lang +
         "\"><head><meta charset=\"utf-8\"><title>" + product + "</title>" + kStyle +
         "</head><body><main><p class=\"product\">" + product + "</p><h1>" + escape_html(heading) +
         "</h1><p>" + escape_html(text) + "</p><p class=\"address\">" + escape_html(address) +
         "</p><p class=\"again\">" + control + "<span class=\"keys\">" + escape_html(texts.keys) +
         "</span></p></main><script>document.getElementById('again')"
         ".addEventListener('click',function(event){event.preventDefault();location.replace(" +
         script_string(address) + ");});</script></body></html>";
}

}  // namespace

// The heading is the same for every failure kind; only the explanation varies, with the product
// filled in, and the address shown and reloaded is the failed URL.
std::string load_error_page(const ErrorPageSettings& settings, const shell::LoadFailure& failure) {
  const PageTexts& texts = texts_for(settings.language);
  return page(texts, settings, texts.cannot_open,
              with_product(failure_text(texts, failure.kind), settings.product), failure.url,
              "<button id=\"again\" autofocus>" + escape_html(texts.retry) + "</button>");
}

// Uses a link rather than the autofocused button of the load error page, with the stopped heading
// and explanation.
std::string stopped_page(const ErrorPageSettings& settings, const std::string& address) {
  const PageTexts& texts = texts_for(settings.language);
  return page(texts, settings, texts.stopped, with_product(texts.stopped_why, settings.product),
              address, "<a id=\"again\" href=\"#\">" + escape_html(texts.reload) + "</a>");
}

void show_load_errors(shell::NativeWebView& webview, ErrorPageSettings settings) {
  // A raw pointer is captured because the handler is held by the web view itself; settings is
  // copied into the handler.
  shell::NativeWebView* view = &webview;  // the web view owns the handler
  // Each failure is logged first; the handler then returns whether the error page could be shown
  // in place of the failed URL.
  auto status = webview.on_load_failed([view, settings](const shell::LoadFailure& failure) {
    shell::log_line("[Orlo] Failed to load " + failure.url + ": " + failure.message);
    if (auto shown = view->show_unreachable_page(load_error_page(settings, failure), failure.url);
        !shown) {
      shell::log_line("[Orlo] Failed to show the load error page: " + shown.error().text);
      return false;
    }
    return true;
  });
  // A failure to register is only logged, and this web view is left without the error pages.
  if (!status)
    shell::log_line("[Orlo] Failed to watch for failed page loads: " + status.error().text);
}

}  // namespace orlo
