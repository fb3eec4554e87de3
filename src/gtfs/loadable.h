// Shared libraries loaded when first needed (dlopen), not linked.
#pragma once

#include <dlfcn.h>

namespace quaywise::gtfs {

// The library's function of that name as f, typed as its header declares
// it; false when the library has none.
template <class F>
bool findsymbol(void* library, const char* name, F& f) {
  f = reinterpret_cast<F>(::dlsym(library, name));
  return f != nullptr;
}

}  // namespace quaywise::gtfs
