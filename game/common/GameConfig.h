#pragma once
// The game's configuration (not the player's choices): read once at start from "GameConfig.xml"
// in the writable data folder, else in the shipped files; every value has a default, and a
// missing or faulty file keeps the defaults (a faulty one with one error line).
//   <GameConfig>
//     <Ads Enabled="false" GameId="3170347"/>   <!-- Enabled false: this device shows no adverts -->
//     <Backend Url="http://host:8080"/>         <!-- a brambleway-server; absent: the embedded backend -->
//     <Content Url="http://host:8080"/>         <!-- the content server of updates; absent: none -->
//     <Links Contact="https://..." Report="https://..."/>  <!-- the settings' links; absent: no button -->
//   </GameConfig>
#include <string>

class GameConfig {
public:
    bool AdsEnabled = true;
    std::string AdsGameId = "3170347";
    std::string BackendUrl;  // "" = the embedded backend
    std::string ContentUrl;  // "" = no content server
    std::string ContactUrl;  // "Contact us"; "" = no such button
    std::string ReportUrl;   // "Report a problem"; "" = no such button

    static const char* FILE_NAME;
    // Reads the first of the data folder's and the shipped folder's files that exists.
    static GameConfig Load();
    // Reads one document; false (with `why`) when it is not a configuration.
    static bool Parse(const std::string& xml, GameConfig& out, std::string& why);
};
