#pragma once
// The board fixture over the shipped templates: the run controller's own factory makes the board
// from ui:Game, read from the content sources as the "ui" package would hand it out.
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "BoardFixture.h"
#include "engine/content/Template.h"
#include "engine/content/Templates.h"
#include "game/story/StoryComponents.h"
#include "tests/support/SourceTemplates.h"

namespace boardtest {

inline std::shared_ptr<const eng::Template> ReadShippedTemplate(std::string_view tag, std::string_view name) {
    return SourceTemplate(tag, name);
}

struct ShippedBoardWorld : BoardWorld {
    eng::Templates::Resolver previous;
    void SetUp() override {
        BoardWorld::SetUp();
        RegisterStoryComponents();
        previous = eng::Templates::GetResolver();
        eng::Templates::SetResolver(ReadShippedTemplate);
        gc->SetBoardFactory(nullptr);
    }
    void TearDown() override {
        eng::Templates::SetResolver(previous);
        BoardWorld::TearDown();
    }
};

}  // namespace boardtest
