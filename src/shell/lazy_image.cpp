/*
 * Holds an image or a decoder in shared state; the once flag makes the first get from any copy or
 * thread run the decoder exactly once.
 */
#include "shell/lazy_image.hpp"

#include <mutex>

namespace orlo::shell {

struct LazyImage::State {
  std::once_flag once;
  Decoder decode;
  std::optional<Image> image;
};

LazyImage::LazyImage(Image image) : state_(std::make_shared<State>()) {
  // Spends the once flag here, so get never looks for a decoder for this image.
  std::call_once(state_->once, [&] { state_->image = std::move(image); });
}

LazyImage::LazyImage(Decoder decode) : state_(std::make_shared<State>()) {
  state_->decode = std::move(decode);
}

const Image* LazyImage::get() const {
  if (!state_) return nullptr;
  State& state = *state_;
  std::call_once(state.once, [&state] {
    if (state.decode) state.image = state.decode();
    state.decode = nullptr;  // what it captured is no longer needed
  });
  return state.image ? &*state.image : nullptr;
}

}  // namespace orlo::shell
