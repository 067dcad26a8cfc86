/*
 * Shows a question dialog with refuse and accept buttons and an optional remember check box, and
 * hands the answer, once, to the Answered callback. The response handler maps GTK's response to
 * Accept, Refuse or Dismiss, reads the check box, destroys the dialog and calls the callback last.
 * A destroy handler clears dialog_ when the parent window takes the dialog with it, so the
 * destructor destroys only a dialog that still exists.
 */
#include "shell/gtk/prompt_dialog.hpp"

#include <utility>

namespace orlo::shell::gtk {

PromptDialog::PromptDialog(GtkWindow* parent, const PromptText& text, PromptDefault default_button,
                           Answered answered)
    : answered_(std::move(answered)) {
  // The question goes in as an argument to "%s", so a % in its text is not read as a format.
  dialog_ = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION,
                                   GTK_BUTTONS_NONE, "%s", text.question.c_str());
  if (!text.detail.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog_), "%s",
                                             text.detail.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog_), text.question.c_str());
  // Screen readers name the dialog by what it asks, not by its kind ("Question").
  AtkObject* accessible = gtk_widget_get_accessible(dialog_);
  atk_object_set_name(accessible, text.question.c_str());
  if (!text.detail.empty()) atk_object_set_description(accessible, text.detail.c_str());
  // Modal only over a parent; without one the dialog is a window of its own.
  gtk_window_set_modal(GTK_WINDOW(dialog_), parent != nullptr);
  if (!text.remember.empty()) {
    remember_ = gtk_check_button_new_with_mnemonic(text.remember.c_str());
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog_));
    gtk_box_pack_start(GTK_BOX(area), remember_, FALSE, FALSE, 0);
    gtk_widget_show(remember_);
  }
  gtk_dialog_add_button(GTK_DIALOG(dialog_), text.refuse.c_str(), GTK_RESPONSE_REJECT);
  gtk_dialog_add_button(GTK_DIALOG(dialog_), text.accept.c_str(), GTK_RESPONSE_ACCEPT);
  // Makes Enter choose the given button.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog_), default_button == PromptDefault::Accept
                                                           ? GTK_RESPONSE_ACCEPT
                                                           : GTK_RESPONSE_REJECT);
  g_signal_connect(dialog_, "response", G_CALLBACK(on_response), this);
  // Destroyed with its parent window: nothing is left to close.
  g_signal_connect(dialog_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<PromptDialog*>(self)->dialog_ = nullptr;
                   }),
                   this);
  gtk_window_present(GTK_WINDOW(dialog_));
}

PromptDialog::~PromptDialog() {
  if (!dialog_) return;
  // Disconnecting first keeps the destroy handler from calling back into an object that is being
  // destroyed.
  g_signal_handlers_disconnect_by_data(dialog_, this);
  gtk_widget_destroy(std::exchange(dialog_, nullptr));
}

void PromptDialog::on_response(GtkDialog*, int response, gpointer data) {
  auto* self = static_cast<PromptDialog*>(data);
  const PromptAnswer answer = response == GTK_RESPONSE_ACCEPT   ? PromptAnswer::Accept
                              : response == GTK_RESPONSE_REJECT ? PromptAnswer::Refuse
                                                                : PromptAnswer::Dismiss;
  // Read before the dialog is destroyed, since the check box goes with it.
  const bool remember =
      self->remember_ && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->remember_));
  g_signal_handlers_disconnect_by_data(self->dialog_, self);
  gtk_widget_destroy(std::exchange(self->dialog_, nullptr));
  // Last: the callback may drop this object.
  Answered answered = std::move(self->answered_);
  if (answered) answered(answer, remember);
}

}  // namespace orlo::shell::gtk
