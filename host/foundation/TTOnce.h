#pragma once
// Once-only initialisation: the first run() runs its function, concurrent callers wait for it,
// later ones return at once. If the function throws, the next run() tries again.
//
//     static TTOnce once;
//     once.run([] { loadTables(); });

#include <mutex>

class TTOnce {
public:
    template <typename F>
    void run(F&& function) {
        std::call_once(flag_, std::forward<F>(function));
    }

private:
    std::once_flag flag_;
};
