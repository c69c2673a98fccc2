// EFPSClass: a frame rate rounded down to a reporting band, shared by the performance analyzer
// (which classifies) and analytics (which reports the class). The values are the bands' lower
// bounds in frames per second and reach the analytics service, so they never change.
#pragma once

#include <cstdint>

#include "engine/core/Reflect.h"

enum class EFPSClass : int32_t {
    FPS_GET0LT5 = 0,  ///< 0 <= f < 5, and anything negative or not a number
    FPS_GET5LT10 = 5,
    FPS_GET10LT15 = 10,
    FPS_GET15LT20 = 15,
    FPS_GET20LT25 = 20,
    FPS_GET25LT30 = 25,
    FPS_GET30LT35 = 30,
    FPS_GET35LT40 = 35,
    FPS_GET40LT45 = 40,
    FPS_GET45LT50 = 45,
    FPS_GET50LT55 = 50,
    FPS_GET55LT60 = 55,
    FPS_GET60LT75 = 60,
    FPS_GET75LT100 = 75,
    FPS_GET100 = 100,  ///< f >= 100, infinity included
};

SA_ENUM_NAMES(EFPSClass, {EFPSClass::FPS_GET0LT5, "FPS_GET0LT5"}, {EFPSClass::FPS_GET5LT10, "FPS_GET5LT10"},
              {EFPSClass::FPS_GET10LT15, "FPS_GET10LT15"}, {EFPSClass::FPS_GET15LT20, "FPS_GET15LT20"},
              {EFPSClass::FPS_GET20LT25, "FPS_GET20LT25"}, {EFPSClass::FPS_GET25LT30, "FPS_GET25LT30"},
              {EFPSClass::FPS_GET30LT35, "FPS_GET30LT35"}, {EFPSClass::FPS_GET35LT40, "FPS_GET35LT40"},
              {EFPSClass::FPS_GET40LT45, "FPS_GET40LT45"}, {EFPSClass::FPS_GET45LT50, "FPS_GET45LT50"},
              {EFPSClass::FPS_GET50LT55, "FPS_GET50LT55"}, {EFPSClass::FPS_GET55LT60, "FPS_GET55LT60"},
              {EFPSClass::FPS_GET60LT75, "FPS_GET60LT75"}, {EFPSClass::FPS_GET75LT100, "FPS_GET75LT100"},
              {EFPSClass::FPS_GET100, "FPS_GET100"});
