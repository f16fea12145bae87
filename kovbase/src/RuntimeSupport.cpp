// Runtime support linked into every logic library, so that it loads on a
// controller whose C++ runtime is older than the compiler it is built with.

#include <new>

namespace std {

// The headers of GCC 11 and later call this when std::allocator<T>::allocate
// is asked for more elements than fit in memory; libstdc++ defines it only
// since GCC 11 (symbol version GLIBCXX_3.4.29), so a library that took it from
// there would not load with an older libstdc++. This definition does what
// libstdc++'s does. It is linked statically and not exported (the logic
// libraries' export list names the framework only), so each library uses its
// own and no other object sees it.
void __throw_bad_array_new_length()
{
    throw std::bad_array_new_length();
}

} // namespace std
