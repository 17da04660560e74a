#pragma once
// Storage that starts on a cache line (64 bytes), so that vector loads of
// whole chunks never straddle two lines.

#include <cstddef>
#include <new>
#include <vector>

namespace voxtri {

template <typename T>
struct LineAligned {
    using value_type = T;
    static constexpr std::align_val_t kAlign{64};
    LineAligned() = default;
    template <typename U>
    LineAligned(const LineAligned<U>&) noexcept
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlign)); }
    void deallocate(T* p, size_t) noexcept { ::operator delete(p, kAlign); }
    template <typename U>
    bool operator==(const LineAligned<U>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!=(const LineAligned<U>&) const noexcept
    {
        return false;
    }
};

using LineAlignedFloats = std::vector<float, LineAligned<float>>;

}  // namespace voxtri
