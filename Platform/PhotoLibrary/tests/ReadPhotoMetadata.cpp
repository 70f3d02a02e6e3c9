// Reads one file's photo metadata and prints what it gives and what reading
// it cost, for measuring the readers from outside (/usr/bin/time):
//   ReadPhotoMetadata <file>

#include "Platform/PhotoLibrary/PhotoMetadata.hpp"
#include "TavoRuntime/Calendar.hpp"

#include <chrono>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: ReadPhotoMetadata <file>\n";
        return 2;
    }
    tavo::ReadCost cost;
    const tavo::PhotoMetadata metadata = tavo::readPhotoMetadata(argv[1], tavo::Calendar::utc(), cost);
    std::cout << argv[1] << ": ";
    if (metadata.creationDate) {
        std::cout << std::chrono::duration_cast<std::chrono::seconds>(metadata.creationDate->time_since_epoch()).count() << " s";
    } else {
        std::cout << "no date";
    }
    std::cout << ", " << metadata.pixelWidth << "x" << metadata.pixelHeight << ", " << cost.reads << " reads, " << cost.bytes
              << " bytes\n";
    return 0;
}
