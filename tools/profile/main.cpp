// pictavo-profile: prepares a Pictavo profile for a run against a given camera,
// through the application's own stores, so every file is in its real format and
// the password lands in the keyring (never on the command line):
//
//   pictavo-profile --model VCE-7M4 --mac 02:00:5E:10:00:01 --host 127.0.0.1
//       --user admin --fingerprint SHA256:... --folder DIR [--name NAME]
//       [--sync-automatically] [--file-logging] < password
//
// It runs in the profile's environment: HOME and the XDG folders say where the
// files go, DBUS_SESSION_BUS_ADDRESS which Secret Service keeps the password.
// It registers the camera, chooses DIR (made when missing) as the folder destination and switches
// the engine on, then prints the camera's identifier. Exit status 0 on success,
// 1 with a message on stderr when a store refused, 2 on a usage error.

#include "FolderDestination/FolderDestinationProvider.hpp"
#include "TavoLogging/FileLogWriter.hpp"
#include "TavoRuntime/Clock.hpp"
#include "TavoRuntime/UserDefaults.hpp"
#include "TavoService/CameraStore.hpp"
#include "TavoService/DestinationStore.hpp"
#include "TavoService/KeychainCredentialStore.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteProvider.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace tavo;

constexpr const char* kUsage =
    "usage: pictavo-profile --model M --mac MAC --host H --user U --fingerprint FP --folder DIR\n"
    "                       [--name NAME] [--sync-automatically] [--file-logging] < password\n";

struct Request {
    std::map<std::string, std::string> values;
    bool syncAutomatically = false;
    bool fileLogging = false;
};

std::optional<Request> parse(const std::vector<std::string>& args) {
    static const std::vector<std::string> valued = {"--model", "--mac", "--host", "--user", "--fingerprint", "--folder", "--name"};
    Request request;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto& a = args[i];
        if (a == "--sync-automatically") {
            request.syncAutomatically = true;
        } else if (a == "--file-logging") {
            request.fileLogging = true;
        } else if (std::find(valued.begin(), valued.end(), a) != valued.end() && i + 1 < args.size()) {
            request.values[a.substr(2)] = args[++i];
        } else {
            std::cerr << "pictavo-profile: unknown or incomplete argument \"" << a << "\"\n" << kUsage;
            return std::nullopt;
        }
    }
    for (const char* required : {"model", "mac", "host", "user", "fingerprint", "folder"}) {
        if (!request.values.contains(required)) {
            std::cerr << "pictavo-profile: --" << required << " is required\n" << kUsage;
            return std::nullopt;
        }
    }
    return request;
}

int setUp(const Request& request, const std::string& password) {
    const auto mac = MACAddress::parse(request.values.at("mac"));
    if (!mac) {
        std::cerr << "pictavo-profile: \"" << request.values.at("mac") << "\" is not a MAC address\n";
        return 2;
    }
    std::optional<std::string> name;
    if (request.values.contains("name")) name = request.values.at("name");

    auto keychain = std::make_shared<KeychainCredentialStore>(KeychainCredentialStore::kCameraService);
    CameraStore cameras(CameraStore::defaultFileURL(), keychain);
    const auto configuration = VuvaCameraRemoteProvider::makeConfiguration(
        name, request.values.at("model"), *mac, request.values.at("host"),
        CameraCredentials{request.values.at("user"), password, request.values.at("fingerprint")});
    SyncSettings sync;
    sync.syncAutomatically = request.syncAutomatically;
    cameras.add(ConfiguredCamera{configuration, sync, Clock::system()->now()});
    // A keyring that is not there answers like a refusal; make sure the
    // password can be read back before the program is started on it.
    if (keychain->password(configuration.id) != password) {
        std::cerr << "pictavo-profile: the keyring did not keep the camera's password\n";
        return 1;
    }

    // The folder is made when it is not there yet, as a chooser would.
    const std::filesystem::path folder = request.values.at("folder");
    std::filesystem::create_directories(folder);
    DestinationStore destination(DestinationStore::defaultFileURL());
    destination.set(FolderDestinationProvider(FolderLayout::byCaptureDay).configuration(folder));

    auto defaults = UserDefaults::standard();
    defaults->set("Pictavo.engineEnabled", true);
    if (request.fileLogging) FileLogWriter::shared().setEnabled(true);
    FileLogWriter::shared().flush();
    if (!defaults->synchronize()) {
        std::cerr << "pictavo-profile: could not write " << defaults->file() << "\n";
        return 1;
    }
    std::cout << configuration.id.uuidString() << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto request = parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!request) return 2;
    std::string password;
    std::getline(std::cin, password);
    try {
        return setUp(*request, password);
    } catch (const std::exception& error) {
        std::cerr << "pictavo-profile: " << error.what() << "\n";
        return 1;
    }
}
