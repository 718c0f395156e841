// What a run can hold: the plane sizes the kernels can index, the counts of
// the task that must fit the run's integers, and the memory each phase asks
// for against the memory the process may use. Each check is made when the
// task is read, before any plane is computed, and ends the run with the task
// reader's code and a message naming the key, shot, file or limit.
#pragma once

#include <cstdint>
#include <string>

class CCalc25D;
struct RunState;

// The kernels index a plane's 22 material values per cell with an int.
constexpr int64_t kPlaneValuesPerCell = 22;
constexpr int64_t kMaxIndex = 2147483647;
constexpr int64_t kMaxPlaneCells = kMaxIndex / kPlaneValuesPerCell;

// Cells of a plane along one axis for a model span (m) at step h (m) with a
// border of b cells on either side, as the plane set-up counts them; -1 when
// the count does not fit an int or the step is no step.
int64_t PlaneCellsAlong(double span, double h, int border);

// Megabytes of a plane of nx by nz cells: material, field and velocity
// arrays, the relaxation mechanisms of L > 0 and the perfectly matched layers.
int64_t PlaneMemoryMB(int64_t nx, int64_t nz, int L, bool gpu, bool pml, int pmlWidth, bool aniso);

// Megabytes this process may still allocate: the least of the memory the
// system has available, the address-space and data limits of the process
// and the limit of its control group. what names the limit that binds.
int64_t UsableMemoryMB(std::string& what);

// Task reader: the time axis of dt and the model's trace and record times
// must fit the int step counters (key "[2.5D]" "dt"). False after a message.
bool CheckTimeSteps(const CCalc25D& calc);

// Task reader: neighbouring k2 closer than the resolution of the plane file
// names would share one plane (key "[2.5D]" "Number of k2" or "Step of k2").
// False after a message.
bool CheckK2Count(double k2First, double k2Last, int nK2);

// The run's inputs before any plane: the model has a body and every shot of
// the range lies in a medium, each grid file and the stiffness dictionary
// named by the task can be used, every shot's plane fits the kernels' index
// range, the result names fit the file system, and the memory of every phase
// the task type runs fits what the process may use (reported in the log).
// Returns kTaskRead or the task reader's code after a message.
int CheckRunInputs(CCalc25D& calc, const RunState& run);
