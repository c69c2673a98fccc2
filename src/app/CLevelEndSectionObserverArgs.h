// CLevelEndSectionObserverArgs: the record published on LevenEndPlatformSectionEnter.
#pragma once

#include "engine/scene/Ref.h"
#include "framework/CObserverArgs.h"

class CLevelEndPlatformSectionBase;

class CLevelEndSectionObserverArgs : public CObserverArgs {
public:
    /// the platform the player entered
    engine::Ref<CLevelEndPlatformSectionBase> LevelEndPlatformSection;
};
