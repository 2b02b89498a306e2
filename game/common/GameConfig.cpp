/*
 * Finds the configuration file, reads it whole and turns its XML into a GameConfig. Load picks the
 * file and hands its text to Parse, which checks the adverts switch and the addresses and reports
 * the first fault it meets. One faulty value rejects the whole document, so a file's good values
 * are never mixed with defaults that replace its bad ones.
 */
#include "game/common/GameConfig.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include <pugixml.hpp>

#include "engine/content/DeviceInfo.h"
#include "engine/core/Log.h"
#include "engine/core/WebLink.h"

const char* GameConfig::FILE_NAME = "GameConfig.xml";

bool GameConfig::Parse(const std::string& xml, GameConfig& out, std::string& why) {
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size());
    if (!r) {
        why = std::string("not well-formed XML (") + r.description() + ")";
        return false;
    }
    const pugi::xml_node root = doc.document_element();
    if (std::string_view(root.name()) != "GameConfig") {
        why = "the document element is not <GameConfig>";
        return false;
    }
    // Values gather in this local copy and reach out only after the last check, so a false return
    // leaves the caller's object untouched.
    GameConfig c;
    if (pugi::xml_node ads = root.child("Ads")) {
        if (pugi::xml_attribute a = ads.attribute("Enabled")) {
            const std::string_view v = a.value();
            // The match is exact: "True" or "1" is refused, while a missing attribute keeps the
            // default.
            if (v != "true" && v != "false") {
                why = "Ads Enabled must be true or false";
                return false;
            }
            c.AdsEnabled = v == "true";
        }
        if (pugi::xml_attribute a = ads.attribute("GameId")) c.AdsGameId = a.value();
    }
    const std::pair<const char*, std::string GameConfig::*> servers[] = {{"Backend", &GameConfig::BackendUrl},
                                                                          {"Content", &GameConfig::ContentUrl}};
    for (const auto& [element, field] : servers) {
        // A missing element or attribute reads as "" through pugixml's null handles, which passes
        // the check below and leaves the field empty.
        const std::string url = root.child(element).attribute("Url").value();
        if (!url.empty() && url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
            why = std::string(element) + " Url must be an http:// or https:// address";
            return false;
        }
        c.*field = url;
    }
    const std::pair<const char*, std::string GameConfig::*> links[] = {{"Contact", &GameConfig::ContactUrl},
                                                                        {"Report", &GameConfig::ReportUrl}};
    for (const auto& [attribute, field] : links) {
        const std::string url = root.child("Links").attribute(attribute).value();
        if (!url.empty() && !eng::WebLink::IsOpenable(url)) {
            why = std::string("Links ") + attribute + " must be an http:// or https:// address";
            return false;
        }
        c.*field = url;
    }
    out = c;
    return true;
}

GameConfig GameConfig::Load() {
    GameConfig c;
    // The data folder comes first, so a file there hides the shipped one even when it is faulty:
    // the loop returns after the first file found.
    for (const std::string& dir : {eng::DeviceInfo::DataDir(), eng::DeviceInfo::ShippedDir()}) {
        const std::string path = eng::DeviceInfo::Join(dir, FILE_NAME);
        std::error_code ec;
        // With the error code, a failed file query counts as no file instead of throwing.
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string why;
        if (!Parse(text.str(), c, why)) eng::Log::Error("GameConfig error: " + path + ": " + why + "; the defaults apply");
        return c;
    }
    return c;
}
