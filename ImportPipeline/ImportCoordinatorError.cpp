/*
 * Builds the user-facing sentence for each error case once, at construction; what() and
 * errorDescription() then return that stored string.
 */
#include "ImportPipeline/ImportCoordinatorError.hpp"

namespace tavo {

namespace {

std::string describe(ImportCoordinatorError::Case c) {
    switch (c) {
        case ImportCoordinatorError::Case::sourceNotConnected: return "Connect to the camera before importing.";
        case ImportCoordinatorError::Case::selectionRequired:
            return "Choose what to import before the first import to this destination.";
    }
    // Only a value outside both enumerators gets here; reusing the first case's text keeps the
    // description non-empty.
    return "Connect to the camera before importing.";
}

}  // namespace

ImportCoordinatorError::ImportCoordinatorError(Case c) : case_(c), description_(describe(c)) {}

}  // namespace tavo
