// Owners for GLib references, so that no path forgets a release.
//
//   GRef<WebKitUserMessage> message = adopt_gref(webkit_user_message_new(...));  // takes the ref
//   GRef<GFile> file = gref(existing);                                            // adds a ref
//   GRef<GBytes> bytes = adopt_gref(g_bytes_new(...));           // boxed types with a traits entry
//   GOwned<gchar> text(g_strdup("..."));                                           // g_free
//   GErrorHolder error;  call(..., error.out());  if (error) use(error->message);
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace orlo::shell::gtk {

// How a type takes and drops a reference: GObjects by default, other reference-counted GLib
// types by an entry below.
template <typename T>
struct GRefTraits {
  static void ref(T* ptr) { g_object_ref(ptr); }
  static void unref(T* ptr) { g_object_unref(ptr); }
};

template <typename T, auto Ref, auto Unref>
struct GRefFunctions {
  static void ref(T* ptr) { Ref(ptr); }
  static void unref(T* ptr) { Unref(ptr); }
};
template <>
struct GRefTraits<GBytes> : GRefFunctions<GBytes, g_bytes_ref, g_bytes_unref> {};
template <>
struct GRefTraits<GUri> : GRefFunctions<GUri, g_uri_ref, g_uri_unref> {};
// A floating GVariant is sunk by whoever takes it (a D-Bus call); a holder takes only full ones.
template <>
struct GRefTraits<GVariant> : GRefFunctions<GVariant, g_variant_ref, g_variant_unref> {};

// One strong reference to a GObject (or a floating one sunk on adoption by the caller), or to a
// reference-counted GLib type that has a GRefTraits entry.
template <typename T>
class GRef {
 public:
  GRef() = default;
  GRef(std::nullptr_t) {}
  GRef(const GRef& other) : ptr_(other.ptr_) {
    if (ptr_) GRefTraits<T>::ref(ptr_);
  }
  GRef(GRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  GRef& operator=(GRef other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~GRef() {
    if (ptr_) GRefTraits<T>::unref(ptr_);
  }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // Hands the reference to the caller.
  T* release() { return std::exchange(ptr_, nullptr); }

  template <typename U>
  friend GRef<U> adopt_gref(U* ptr);

 private:
  T* ptr_ = nullptr;
};

// Takes over a reference the caller already owns (a `_new` or transfer-full return).
template <typename T>
GRef<T> adopt_gref(T* ptr) {
  GRef<T> ref;
  ref.ptr_ = ptr;
  return ref;
}

// Adds a reference of its own (a transfer-none return kept beyond the call).
template <typename T>
GRef<T> gref(T* ptr) {
  if (ptr) GRefTraits<T>::ref(ptr);
  return adopt_gref(ptr);
}

struct GFreeDeleter {
  void operator()(void* ptr) const { g_free(ptr); }
};

// Memory that g_free releases (strings and arrays from GLib).
template <typename T>
using GOwned = std::unique_ptr<T, GFreeDeleter>;

// A GError out-parameter that is freed with its holder.
class GErrorHolder {
 public:
  GErrorHolder() = default;
  GErrorHolder(const GErrorHolder&) = delete;
  GErrorHolder& operator=(const GErrorHolder&) = delete;
  ~GErrorHolder() { g_clear_error(&error_); }

  GError** out() {
    g_clear_error(&error_);
    return &error_;
  }
  GError* get() const { return error_; }
  GError* operator->() const { return error_; }
  explicit operator bool() const { return error_ != nullptr; }

 private:
  GError* error_ = nullptr;
};

}  // namespace orlo::shell::gtk
