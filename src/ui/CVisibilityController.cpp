// CVisibilityController: switches its group of objects together.
#include "ui/CVisibilityController.h"

#include "util/CEngineUtil.h"

void CVisibilityController::SetIsVisibleAtGamePlay(bool val) { CEngineUtil::SetActive(Objects, val); }
