#pragma once
#include <string>

// A board prop kind (row "Prop"); Id is its UnitPropType value.
struct PropData {
    int Id = 0;
    std::string AssetId;       // icon in "prop_icon"
    int BlockTimes = 0;        // hits it takes; -1 never breaks
    std::string FuncOnCreate;  // "name" or "name:1,2", run when placed
    std::string Func;          // same form, run when cleared
    std::string CnName;
    std::string EnName;
    std::string CnDes;
    std::string EnDes;
    int BgSceneId = 0;  // scene shown behind it in the manual
};
