// A question the program asks beside a window, without blocking the UI thread: the answer
// arrives through a callback once, or never when the prompt is dropped first.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "shell/prompt_texts.hpp"

namespace orlo::shell::gtk {

enum class PromptAnswer {
  Accept,
  Refuse,
  Dismiss,  // closed without an answer (Escape, the window manager's close)
};

// What the refusing button gives and which button Enter presses.
enum class PromptDefault { Refuse, Accept };

class PromptDialog {
 public:
  using Answered = std::function<void(PromptAnswer, bool remember)>;

  // Shows the prompt, kept above `parent` and modal to it. The dialog's title is the question.
  PromptDialog(GtkWindow* parent, const PromptText& text, PromptDefault default_button,
               Answered answered);
  // Closes the prompt when it is still open; the callback is not called.
  ~PromptDialog();
  PromptDialog(const PromptDialog&) = delete;
  PromptDialog& operator=(const PromptDialog&) = delete;

  bool open() const { return dialog_ != nullptr; }

 private:
  static void on_response(GtkDialog*, int response, gpointer self);
  GtkWidget* dialog_ = nullptr;
  GtkWidget* remember_ = nullptr;
  Answered answered_;
};

}  // namespace orlo::shell::gtk
