// Everything a publisher or observer of the bus needs, in one include.
#pragma once

#include "framework/CGameSubjects.h"
#include "framework/CObserverArgs.h"
#include "framework/CSOA.h"
#include "framework/CSubject.h"
