#include "game/app/GameApp.h"

#include <filesystem>
#include <memory>

#include "engine/audio/AudioDevice.h"
#include "engine/content/DeviceInfo.h"
#include "engine/core/Log.h"
#include "engine/input/EventSystem.h"
#include "engine/platform/Platform.h"
#include "engine/render/Renderer.h"
#include "engine/render/Camera2D.h"
#include "engine/scene/EngineComponents.h"
#include "engine/scene/Reflection.h"
#include "engine/scene/World.h"
#include "game/app/CameraScale.h"
#include "game/app/DesktopWindow.h"
#include "game/app/KeyControl.h"
#include "game/app/Gallery.h"
#include "game/app/Startup.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/Picture.h"
#include "game/app/OnScreenResize.h"
#include "game/board/BoardComponents.h"
#include "game/board/Game.h"
#include "game/board/ReplayPlayback.h"
#include "game/common/AssetPackManager.h"
#include "game/common/AutoDestroy.h"
#include "game/common/DelayPlayAudio.h"
#include "game/common/EventManager.h"
#include "game/common/GameConfig.h"
#include "game/common/MaskVisibleGroup.h"
#include "game/common/PathManager.h"
#include "game/common/SoundManager.h"
#include "game/common/TimerManager.h"
#include "game/common/VersionManager.h"
#include "game/data/DataManager.h"
#include "game/data/PackageTableSource.h"
#include "game/effects/FxPool.h"
#include "game/online/BackendManager.h"
#include "game/pieces/PieceComponents.h"
#include "game/pieces/UnitTemplateSource.h"
#include "game/pieces/UnitsPool.h"
#include "game/pieces/UnitsPropPool.h"
#include "game/online/AdsManager.h"
#include "game/online/Analytics.h"
#include "game/online/HouseAdsService.h"
#include "game/online/OnlineComponents.h"
#include "game/run/GameController.h"
#include "game/run/ReplayRecorder.h"
#include "game/run/UserInfo.h"
#include "engine/storage/DataFolderLock.h"
#include "engine/storage/SqliteSettingsStore.h"
#include "game/screens/ScreenComponents.h"
#include "game/story/StoryComponents.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIType.h"

namespace {
// The minimum half-extent of the camera fit, in our layout units (the page is 2340 high).
constexpr float kMinOrthoSize = 1043.214f;
constexpr float kPageHalfHeight = 1170;
constexpr std::uintmax_t kMaxLogBytes = 1 << 20;

void RegisterGameComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    eng::RegisterEngineComponents();
    RegisterContentServiceComponents();
    RegisterPieceComponents();
    RegisterBoardComponents();
    RegisterStoryComponents();
    RegisterGalleryComponents();
    RegisterScreenComponents();
    RegisterOnlineComponents();
    eng::Registry::Register<TimerManager>("TimerManager");
    eng::Registry::Register<SoundManager>("SoundManager");
    eng::Registry::Register<DelayPlayAudio>("DelayPlayAudio");
    eng::Registry::Register<AutoDestroy>("AutoDestroy");
    eng::Registry::Register<MaskVisibleGroup>("MaskVisibleGroup");
    eng::Registry::Register<CameraScale>("CameraScale");
    eng::Registry::Register<OnScreenResize>("OnScreenResize");
    eng::Registry::Register<Startup>("Startup");
}

// The animal templates the pools will be filled from that cannot be had ("" when all can). The
// package stays loaded for the pools, which release it when filled.
std::string MissingPieceTemplates() {
    IUnitTemplateSource* source = UnitTemplates::Source();
    if (!source || !UnitsPool::Instance) return "(no source)";
    std::string missing;
    for (UnitType t : UnitsPool::Instance->GetUnitSourceTypes()) {
        const std::string name(UnitTypeName(t));
        if (!source->GetTemplate(UnitsPool::abTag, name)) missing += (missing.empty() ? "" : ", ") + name;
    }
    return missing;
}
}  // namespace

struct GameApp::Services {
    std::unique_ptr<eng::DataFolderLock> lock;  // the data folder is this process's while it lives
    PackageTableSource tables;
    std::unique_ptr<eng::SqliteSettingsStore> settings;
    eng::Handle<eng::Node> camera;
    eng::Handle<DesktopWindow> desktop;
    bool tablesTried = false;
};

GameApp::GameApp(eng::World& world) : m_world(world), m_s(new Services) {}

GameApp::~GameApp() {
    // Let go of the data folder last, once everything that writes there has finished.
    const std::unique_ptr<eng::DataFolderLock> lock = std::move(m_s->lock);
    eng::Button::SetClickObserver(nullptr);
    ReplayRecorder::Shutdown();  // what it was writing is on disk before the folder is let go
    EventManager::RemoveEventListener(EventName::AssetPackInited, CommonEvent::Of(this, &GameApp::OnContentReady));
    EventManager::RemoveEventListener(EventName::AssetPackRefreshed, CommonEvent::Of(this, &GameApp::OnContentReady));
    GameController::SetProfileStore(nullptr);
    UserInfo::SetStore(nullptr);
    if (DesktopWindow* d = m_s->desktop.Get()) d->SetSettings(nullptr);
    // The backend's thread ends here, while the process (and its TLS library) is still whole.
    BackendManager::Shutdown();
    delete m_s;
    Analytics::SetSink(nullptr);
    eng::Log::CloseFile();
}

void GameApp::OnContentReady(void*) {
    m_s->tablesTried = true;
    DataManager::SetDefaultSource(&m_s->tables);
    if (!DataManager::Init()) {
        m_error = DataManager::LastError();
        return;
    }
    // The profile needs the talent table; it is read again after every content refresh.
    UserInfo::Init();
}

bool GameApp::Boot(const Options& o) {
    RegisterGameComponents();
    if (!o.contentDir.empty()) eng::DeviceInfo::SetShippedDir(o.contentDir);
    if (!o.dataDir.empty()) eng::DeviceInfo::SetDataDir(o.dataDir);
    if (!eng::DeviceInfo::EnsureDataDir()) {
        m_error = "GameApp Boot error: cannot create the data folder " + eng::DeviceInfo::DataDir();
        return false;
    }
    // Before anything in the folder is touched (the log, the profile): a second game on the same
    // folder would lose saves of the first.
    m_s->lock = std::make_unique<eng::DataFolderLock>(eng::DeviceInfo::DataDir());
    if (m_s->lock->Busy()) {
        m_error = "GameApp Boot error: " + m_s->lock->Message();
        return false;
    }
    const std::string logPath = eng::DeviceInfo::Join(eng::DeviceInfo::DataDir(), "brambleway.log");
    std::error_code ec;
    if (std::filesystem::file_size(logPath, ec) > kMaxLogBytes && !ec)
        std::filesystem::rename(logPath, logPath + ".old", ec);  // keeps one earlier log
    if (!eng::Log::SetFile(logPath))
        eng::Log::Error("GameApp Boot error: cannot open the log file in " + eng::DeviceInfo::DataDir());
    eng::Log::Info("GameApp shipped files: " + eng::DeviceInfo::ShippedDir() + ", data: " + eng::DeviceInfo::DataDir());
    if (!m_s->lock->Message().empty()) eng::Log::Error("GameApp Boot error: " + m_s->lock->Message() + "; the data folder is not locked");
    // Every day played leaves its move log in the data folder; the day's own controls pressed
    // while it is played are among its inputs (the skill buttons log themselves, as the board's).
    ReplayRecorder::SetFolder(eng::DeviceInfo::DataDir());
    eng::Button::SetClickObserver([](eng::Button& b) {
        if (!ReplayRecorder::Recording() || !ReplayPressable(b)) return;
        if (Game* g = GameController::Instance ? GameController::Instance->CurrentGame() : nullptr)
            g->RecordPress(ReplayNodePath(b.GetNode()));
    });
    m_s->settings = std::make_unique<eng::SqliteSettingsStore>(
        eng::DeviceInfo::Join(eng::DeviceInfo::DataDir(), SETTINGS_FILE));
    UserInfo::SetStore(m_s->settings.get());
    UserInfo::InitLanguage();

    eng::Node& keep = m_world.PersistentRoot();
    keep.AddChild("TimerManager")->Add<TimerManager>();
    keep.AddChild("AssetPackManager")->Add<AssetPackManager>();
    eng::EventSystem::Ensure(m_world);
    // Registered before the pools: the tables must be loaded when the prop pool reads them.
    EventManager::AddEventListener(EventName::AssetPackInited, CommonEvent::Of(this, &GameApp::OnContentReady));
    EventManager::AddEventListener(EventName::AssetPackRefreshed, CommonEvent::Of(this, &GameApp::OnContentReady));
    const GameConfig config = GameConfig::Load();
    VersionManager::SetContentServer(o.contentServerUrl.empty() ? config.ContentUrl : o.contentServerUrl);
    // A downloaded set is taken up by the running services only while no board is in play.
    VersionManager::SetRefreshGate([] {
        const GameController* c = GameController::Instance;
        return !c || (!c->CurrentGame() && !c->PreparedGame());
    });
    // A downloaded set whose tables would not load is neither switched in nor used at a start.
    VersionManager::SetContentCheck(&DataManager::CheckContentFolder);
    // The content version is decided before anything reads a package: a downloaded set must be
    // the one every service (the sounds too) reads from. Its announcement loads the tables.
    keep.AddChild("VersionManager")->Add<VersionManager>();
    keep.AddChild("UnitsPool")->Add<UnitsPool>();
    keep.AddChild("UnitsPropPool")->Add<UnitsPropPool>();
    keep.AddChild("FxPool")->Add<FxPool>();
    SoundManager::Create(m_world);
    keep.AddChild("GameController")->Add<GameController>();
    GameController::SetProfileStore(&UserInfo::AsProfileStore());
    BackendManager::UseBackend(o.backendUrl.empty() ? config.BackendUrl : o.backendUrl);
    keep.AddChild("BackendManager")->Add<BackendManager>();  // logs in on its start hook

    eng::Node* cam = keep.AddChild("Camera");
    {
        eng::World::ConstructionScope scope(m_world);
        cam->Add<eng::Camera2D>().Background = {0.97f, 0.93f, 0.84f, 1};
        auto& fit = cam->Add<CameraScale>();
        fit.MinOrthoSize = kMinOrthoSize;
        // Every page is 2340 high with controls up to its edges: on screens wider than the design
        // the height is fitted and the sides are filled by the pages' own backgrounds.
        fit.KeepHalfHeight = kPageHalfHeight;
        // The fit follows the window: a resize or a turned screen fits the camera again.
        auto& resize = cam->Add<OnScreenResize>();
        resize.FollowScreen = true;
        resize.AddListener([h = eng::Handle<CameraScale>(&fit)] {
            if (CameraScale* f = h.Get()) f->OnResize();
        });
    }
    m_s->camera = cam->Self();
    m_s->desktop = eng::Handle<DesktopWindow>(&DesktopWindow::Create(m_world, m_s->settings.get()));
    // After the window: a key that only ended the pause goes no further.
    KeyControl::Create(m_world);

    // Screens come from the content, so the manager starts after it is announced; the boards are
    // the main layer's screens.
    UIManager::Create(m_world, ShippedScreenTemplates());
    GameController::Instance->SetBoardLayer(UIManager::Layer(CanvasType::Canvas));
    Analytics::SetSink(std::make_shared<FileAnalyticsSink>(eng::DeviceInfo::Join(eng::DeviceInfo::DataDir(), "analytics.jsonl")));
    AdsManager::AdsGameIDs = config.AdsGameId;
    AdsManager::Create(m_world, std::make_unique<HouseAdsService>(m_world, config.AdsEnabled));
    if (!m_s->tablesTried) {
        m_error = "GameApp Boot error: content was never announced";
        return false;
    }
    if (!m_error.empty()) return false;
    if (!DataManager::IsLoaded()) {
        m_error = "GameApp Boot error: the data tables did not load from " + PathManager::DirAndroid();
        return false;
    }
    // Every way into a day (the cover, a continued run, the driver) lays the board out from the
    // piece templates: without them no day can be played, so the start stops here.
    if (std::string missing = MissingPieceTemplates(); !missing.empty()) {
        m_error = "GameApp Boot error: the piece templates " + missing + " did not load from " + UnitsPool::abTag + ".pack in " +
                  AssetPackManager::Instance->GetAssetsPath();
        return false;
    }
    return true;
}

void GameApp::ShowSplash(float delay) {
    static constexpr const char* kPicture = "ui:page_paper";
    // The first frame shows it: decoding starts now, beside what comes before that frame.
    if (eng::Platform* p = m_world.GetPlatform())
        if (eng::Renderer* r = p->GetRenderer()) r->Prefetch(kPicture);
    eng::Node* n = m_world.CreateNode("Startup");
    {
        eng::World::ConstructionScope scope(m_world);
        n->SetSize({1080, 2340});
        n->Add<eng::Picture>().Sprite = kPicture;
        eng::Node* title = n->AddChild("Title");
        title->SetSize({900, 200});
        auto& l = title->Add<eng::Label>();
        l.Text = DataManager::GetText("GameName");
        if (l.Text.empty()) l.Text = "Brambleway";
        l.FontSize = 110;
        l.TextColor = {0.35f, 0.23f, 0.12f, 1};
        auto& s = n->Add<Startup>();
        s.delay = delay;
        s.OnOver = [this] { OpenCover(); };
    }
}

bool GameApp::OpenCover() {
    eng::Log::Info("GameApp OpenCover");
    return UIManager::OpenUI(UIType::UIStart, CanvasType::CanvasTop, std::any(), -1) != nullptr;
}

void GameApp::ResetServices() {
    EventManager::ResetForTests();
    TimerManager::ResetForTests();
    AssetPackManager::ResetForTests();
    VersionManager::ResetForTests();
    DataManager::ResetForTests();
    GameController::ResetForTests();
    UserInfo::ResetForTests();
    SoundManager::ResetForTests();
    // The last launch's login and account id go too: a relaunch logs in afresh (its waiting
    // writes were stored at shutdown and are read again).
    BackendManager::ResetForTests();
}

Game* GameApp::StartDay(int day, int sceneId) {
    if (!GameController::Instance) return nullptr;
    return GameController::Instance->StartRunAtDay(day, sceneId);
}

Game* GameApp::CurrentGame() const { return GameController::Instance ? GameController::Instance->CurrentGame() : nullptr; }

eng::Node* GameApp::Camera() const { return m_s->camera.Get(); }

DesktopWindow* GameApp::Desktop() const { return m_s->desktop.Get(); }
