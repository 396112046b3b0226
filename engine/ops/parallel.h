// Runs `body` on `workers` threads (the calling thread is one of them) and
// returns when all have returned. The backup, restore and verify pipelines
// share their work through queues inside `body`.
#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace zelvora::engine {

inline unsigned defaultWorkers() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 2 : n;
}

inline void runParallel(unsigned workers, const std::function<void()>& body) {
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < workers; ++i) threads.emplace_back(body);
  body();
  for (auto& t : threads) t.join();
}

}  // namespace zelvora::engine
