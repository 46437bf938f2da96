// list_reader FILE (or - for the standard input): reads a plugin list, or one entry of it, with nlohmann's json, the
// library Notepad++ reads its plugin lists with, and prints in one line of JSON what the editor would take from it:
//   {"parsed": false, "error": "..."}  the parser refuses the whole text;
//   {"parsed": true, "whole-list": B, "entries": [...]}  one record an entry, in order, each
//   {"folder-name": "..."} when every field the editor reads as a string is one, else
//   {"skipped": "..."}, naming the first field that is not.
// Built by tools/release/check-release.py, which caps what it is given first.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// What the editor reads of an entry, each as a string; the last two only when present.
constexpr const char* kRequired[] = {"folder-name", "display-name", "version", "id",
                                     "repository",  "description",  "author",  "homepage"};
constexpr const char* kOptional[] = {"npp-compatible-versions", "old-versions-compatibility"};

json readEntry(const json& entry) {
    json out = json::object();
    if (!entry.is_object()) {
        out["skipped"] = std::string("the entry is ") + entry.type_name() + ", not an object";
        return out;
    }
    for (const char* field : kRequired) {
        const auto found = entry.find(field);
        if (found == entry.end()) {
            out["skipped"] = std::string(field) + " is missing";
            return out;
        }
        if (!found->is_string()) {
            out["skipped"] = std::string(field) + " is " + found->type_name() + ", not a string";
            return out;
        }
    }
    for (const char* field : kOptional) {
        const auto found = entry.find(field);
        if (found != entry.end() && !found->is_string()) {
            out["skipped"] = std::string(field) + " is " + found->type_name() + ", not a string";
            return out;
        }
    }
    out["folder-name"] = entry["folder-name"];
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: list_reader FILE|-\n";
        return 2;
    }
    std::ifstream file;
    if (std::string(argv[1]) != "-") {
        file.open(argv[1], std::ios::binary);
        if (!file) {
            std::cerr << "list_reader: " << argv[1] << " cannot be opened\n";
            return 2;
        }
    }
    std::istream& in = file.is_open() ? file : std::cin;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    json out = json::object();
    json document;
    try {
        document = json::parse(text);
    } catch (const json::exception& e) {
        out["parsed"] = false;
        out["error"] = e.what();
        std::cout << out.dump(-1, ' ', true) << "\n";
        return 0;
    }
    out["parsed"] = true;
    const bool whole = document.is_object() && document.contains("npp-plugins");
    out["whole-list"] = whole;
    json entries = json::array();
    if (!whole) {
        entries.push_back(readEntry(document));
    } else if (document["npp-plugins"].is_array()) {
        for (const json& entry : document["npp-plugins"]) entries.push_back(readEntry(entry));
    }
    out["entries"] = entries;
    std::cout << out.dump(-1, ' ', true) << "\n";
    return 0;
}
