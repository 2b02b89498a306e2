// Every template in the shipped packages reads and instantiates without a single error line: no
// unknown class or field, no bad value, no broken reference.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/content/DeviceInfo.h"
#include "engine/content/Package.h"
#include "engine/content/Templates.h"
#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "game/app/Gallery.h"
#include "game/app/GameApp.h"
#include "game/common/AssetPackManager.h"
#include "game/common/EventManager.h"
#include "game/common/PathManager.h"
#include "game/common/SoundManager.h"
#include "game/common/TimerManager.h"
#include "game/common/VersionManager.h"
#include "tests/engine/content/ZipFixture.h"

namespace {

// The capture, the read, the instantiation and the teardown are done once per asset name, so one
// bad template is reported with its own name and does not hide the others.
TEST(ShippedTemplates, EveryTemplateLoadsAndInstantiatesCleanly) {
    eng::Log::SetQuiet(true);
    eng::DeviceInfo::ResetForTests();
    const std::string dir = PathManager::DirAndroid();
    // Skipping returns from the test body here, before the managers are reset or a world is built.
    if (!std::filesystem::exists(dir + "/ui.pack")) GTEST_SKIP() << "no shipped content in " << dir;
    // Declared outside the inner block, so the data directory outlives the app and world that use
    // it.
    fixture::TempDir data;
    EventManager::ResetForTests();
    AssetPackManager::ResetForTests();
    VersionManager::ResetForTests();
    SoundManager::ResetForTests();
    TimerManager::ResetForTests();
    {
        eng::World world;
        GameApp app(world);  // registers every component class the templates may name
        GameApp::Options o;
        o.dataDir = data.Path();
        ASSERT_TRUE(app.Boot(o)) << app.Error();
        // Gallery classes are registered here, after the boot and before the first template is
        // read, because an unknown class would count as an error line.
        RegisterGalleryComponents();
        int templates = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            if (e.path().extension() != ".pack") continue;
            auto pack = eng::Package::Open(e.path().string(), e.path().stem().string());
            ASSERT_NE(pack, nullptr) << e.path();
            for (const std::string& name : pack->AssetNames()) {
                // The capture starts before the read, so lines logged while parsing are counted
                // together with those logged while instantiating.
                eng::LogCapture cap;
                auto t = pack->Get<eng::Template>(name);
                if (!t) continue;  // not a template
                ++templates;
                SCOPED_TRACE(pack->Tag() + ":" + name);
                eng::Node* n = eng::Templates::Instantiate(*t, nullptr);
                ASSERT_NE(n, nullptr);
                // Destroyed before the check below, so errors logged during teardown count too and
                // nodes do not pile up from one template to the next.
                n->DestroyImmediate();
                EXPECT_TRUE(cap.Errors().empty()) << cap.Errors().size() << " error lines, the first: " << cap.Errors()[0];
            }
        }
        // Without this the test would pass on packages in which no template was found.
        EXPECT_GT(templates, 0);
    }
    EventManager::ResetForTests();
    AssetPackManager::ResetForTests();
    VersionManager::ResetForTests();
    SoundManager::ResetForTests();
    TimerManager::ResetForTests();
    eng::DeviceInfo::ResetForTests();
}

}  // namespace
