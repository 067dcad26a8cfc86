// An image decoded when it is first asked for. The program's built-in images are kept
// compressed until a window or the tray needs them, so that start-up neither decodes nor holds
// an image nobody shows. Copies share the one decoding; any thread may ask.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "shell/types.hpp"

namespace orlo::shell {

class LazyImage {
 public:
  using Decoder = std::function<std::optional<Image>()>;

  LazyImage() = default;   // no image
  LazyImage(Image image);  // NOLINT(google-explicit-constructor): an image at hand is one
  explicit LazyImage(Decoder decode);

  // The image, decoded on the first call; null when there is none or it cannot be decoded.
  const Image* get() const;
  const Image& operator*() const { return *get(); }
  const Image* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() { state_.reset(); }

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace orlo::shell
