#pragma once

// Symbols of the camera SDK core are hidden unless marked here: the library
// exports exactly its interface, and plug-ins export functions whose names
// clash with the core's, so nothing else may leak into the dynamic table.
#if defined(__GNUC__) || defined(__clang__)
#define DZSDK_API __attribute__((visibility("default")))
// Private helpers of an exported class stay out of the dynamic table.
#define DZSDK_HIDDEN __attribute__((visibility("hidden")))
#else
#define DZSDK_API
#define DZSDK_HIDDEN
#endif

// Entry points that cross the library boundary with C linkage: plug-ins are
// bound by plain symbol names, and so is the core's own interface.
#define DZSDK_EXTERN_C extern "C"
