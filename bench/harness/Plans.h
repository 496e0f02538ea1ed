// The sections of the report.
#pragma once

#include "Runner.h"

void RunRecordsPlan(CRunner& runner);
void RunShapesPlan(CRunner& runner);
void RunScalingPlan(CRunner& runner);
