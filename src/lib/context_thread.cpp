// The context is built on a thread of its own with a large stack, which the run sequence joins
// at once.
#include <pthread.h>

#include <optional>

#include "lib/run_steps.hpp"
#include "shell/log.hpp"

namespace orlo {

namespace {

// 8 * 1024 * 1024 = 8,388,608 bytes, the stack size asked for the builder thread.
constexpr size_t kContextThreadStack = size_t{8} * 1024 * 1024;

// Shared by the caller and the builder thread: the thread consumes assets and fills context, and
// the caller reads context only after the join.
struct ContextJob {
  EmbeddedAssetTable assets;
  std::optional<AppContext> context;
};

void* context_thread_body(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  auto context = generate_app_context(std::move(job->assets));
  if (!context) shell::fatal_stop(context.error().text);
  job->context = std::move(context).value();
  return nullptr;
}

}  // namespace

// The job lives in this frame and the thread gets its address; the join below keeps the frame
// alive until the thread has written the result.
shell::Result<AppContext> build_context_on_thread(EmbeddedAssetTable assets) {
  const shell::Error cannot_start("unable to create thread with 8MiB stack");
  ContextJob job{std::move(assets), std::nullopt};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return cannot_start;
  pthread_t thread;
  int created = pthread_attr_setstacksize(&attr, kContextThreadStack);
  if (created == 0) created = pthread_create(&thread, &attr, context_thread_body, &job);
  pthread_attr_destroy(&attr);
  if (created != 0) return cannot_start;
  pthread_setname_np(thread, "context-builder");
  if (pthread_join(thread, nullptr) != 0 || !job.context)
    shell::fatal_stop("the context thread did not complete");
  return std::move(*job.context);
}

}  // namespace orlo
