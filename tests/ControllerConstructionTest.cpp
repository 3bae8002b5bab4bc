/*
 * Constructs the robot's classes with some collaborators missing and checks which one is refused,
 * with what message, and that nothing was called on the way. Two tables drive the main cases: one
 * marks empty parameters of the controller-based constructor as bits, the other marks present
 * devices as booleans for the device-based one. Both turn the exception into a string through the
 * same helper and compare it. The remaining tests cover successful assembly, the order in which
 * power is switched, and shared ownership in the device array.
 */
#include "CleaningController.h"
#include "DriveController.h"
#include "Mocks.h"
#include "RVC.h"
#include "RecordingCollaborators.h"
#include "RecordingDriveMotor.h"
#include "SweepingController.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::InSequence;
using ::testing::IsEmpty;
using ::testing::NiceMock;
using ::testing::StrictMock;

namespace {

// Runs `construct` and returns the message of the invalid_argument it throws.
std::string invalidArgumentMessage(const std::function<void()>& construct) {
    try {
        construct();
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    // Reached when construct returns normally. No expected message equals this text, so a missing
    // refusal fails the comparison.
    return "<no exception>";
}

struct MainConstructorCase {
    // Lets GoogleTest print the message in place of the raw bytes of the struct.
    friend void PrintTo(const MainConstructorCase& c, std::ostream* out) { *out << c.message; }

    unsigned nullMask; // bit i set: parameter i is empty
    const char* message;
};

class MainConstructorTest : public ::testing::TestWithParam<MainConstructorCase> {};

TEST_P(MainConstructorTest, RefusesTheFirstEmptyCollaboratorInParameterOrder) {
    const unsigned mask = GetParam().nullMask;
    // Both branches have the pointer's own type, so the result can be passed on whether it is
    // empty or not. For mask 0b01010, bits 1 and 3 are set: sweeping and dust come back empty, the
    // other three unchanged.
    auto pick = [mask](unsigned bit, auto pointer) {
        return (mask & (1U << bit)) != 0 ? decltype(pointer){} : pointer;
    };
    const RecordingRig rig;
    auto drive = pick(0, rig.drive);
    auto sweeping = pick(1, rig.sweeping);
    auto power = pick(2, rig.power);
    auto dust = pick(3, rig.dust);
    auto obstacle = pick(4, rig.obstacle);

    EXPECT_EQ(invalidArgumentMessage(
                  [&] { CleaningController controller(drive, sweeping, power, dust, obstacle); }),
              GetParam().message);
    // A refusal must come before any use of the collaborators that were present.
    EXPECT_THAT(rig.log->snapshot(), IsEmpty());
}

// The five masks with one bit tie each parameter to its message. The last two have several bits
// and fix the order: 0b01010 must name sweeping, bit 1, and not dust, bit 3. Test names use the
// decimal value, so that mask becomes NullMask10.
INSTANTIATE_TEST_SUITE_P(
    Messages, MainConstructorTest,
    ::testing::Values(
        MainConstructorCase{0b00001, "CleaningController: motor_controller is null"},
        MainConstructorCase{0b00010, "CleaningController: sweeping_controller is null"},
        MainConstructorCase{0b00100, "CleaningController: device_controller is null"},
        MainConstructorCase{0b01000, "CleaningController: dust_sensor is null"},
        MainConstructorCase{0b10000, "CleaningController: obstacle_sensor is null"},
        MainConstructorCase{0b01010, "CleaningController: sweeping_controller is null"},
        MainConstructorCase{0b11111, "CleaningController: motor_controller is null"}),
    [](const auto& info) { return "NullMask" + std::to_string(info.param.nullMask); });

TEST(MainConstructor, CallsNoCollaboratorAndIsNotCleaning) {
    const RecordingRig rig;
    const auto controller = rig.makeController();
    EXPECT_FALSE(controller->isCleaning());
    EXPECT_THAT(rig.log->snapshot(), IsEmpty());
}

TEST(OtherConstructors, RefuseAnEmptyCollaborator) {
    EXPECT_EQ(invalidArgumentMessage([] { RVC robot(nullptr); }),
              "RVC: cleaningController is null");
    EXPECT_EQ(invalidArgumentMessage([] { DriveController controller(nullptr); }),
              "DriveController: motor is null");
    EXPECT_EQ(invalidArgumentMessage([] { SweepingController controller(nullptr); }),
              "SweepingController: cleaner is null");
}

struct AssemblyCase {
    // The check is needed because streaming a null char pointer is undefined behaviour.
    friend void PrintTo(const AssemblyCase& c, std::ostream* out) {
        *out << (c.message != nullptr ? c.message : "success");
    }

    // The order is that of the checks, unit before motor, while the constructor takes the motor
    // first. Keep this in mind when adding rows.
    bool unit, motor, dust, obstacle;
    const char* message; // nullptr: construction succeeds
};

class AssemblyTest : public ::testing::TestWithParam<AssemblyCase> {};

TEST_P(AssemblyTest, ChecksDevicesInCreationOrderAndKeepsHolderCounts) {
    const AssemblyCase& c = GetParam();
    auto motor = std::make_shared<RecordingDriveMotor>();
    // A strict mock fails the test on any call without an expectation, so construction may not
    // touch these devices.
    auto unit = std::make_shared<StrictMock<MockCleaningUnit>>();
    auto dust = std::make_shared<StrictMock<MockDustSensor>>();
    auto obstacle = std::make_shared<StrictMock<MockObstacleSensor>>();
    // Separate pointers of the interface types carry the arguments; the originals stay behind so
    // that their holders can be counted.
    std::shared_ptr<AbstractDriveMotor> motorArg;
    std::shared_ptr<AbstractCleaningUnit> unitArg;
    std::shared_ptr<AbstractDustSensor> dustArg;
    std::shared_ptr<AbstractObstacleSensor> obstacleArg;
    if (c.motor) {
        motorArg = motor;
    }
    if (c.unit) {
        unitArg = unit;
    }
    if (c.dust) {
        dustArg = dust;
    }
    if (c.obstacle) {
        obstacleArg = obstacle;
    }
    // A device that is passed counts 2 here, the original and its argument copy; one left out
    // counts 1.
    const long before[] = {motor.use_count(), unit.use_count(), dust.use_count(),
                           obstacle.use_count()};

    // A null message must not reach the string comparison below, so the successful case ends here.
    if (c.message == nullptr) {
        CleaningController controller(motorArg, unitArg, dustArg, obstacleArg);
        EXPECT_FALSE(controller.isCleaning());
        EXPECT_THAT(motor->calls(), IsEmpty());
        return;
    }
    EXPECT_EQ(invalidArgumentMessage(
                  [&] { CleaningController controller(motorArg, unitArg, dustArg, obstacleArg); }),
              c.message);
    EXPECT_THAT(motor->calls(), IsEmpty());
    // A refusal can come after some controllers were already built. Those must have let go of
    // their devices: a count of 3 where there were 2 would mean that one is still held.
    const long after[] = {motor.use_count(), unit.use_count(), dust.use_count(),
                          obstacle.use_count()};
    EXPECT_THAT(after, ::testing::ElementsAreArray(before));
}

// Rows with several devices missing fix the order: with neither motor nor dust sensor the motor is
// named, and with nothing at all the cleaner is.
INSTANTIATE_TEST_SUITE_P(
    Messages, AssemblyTest,
    ::testing::Values(
        AssemblyCase{false, false, false, false, "SweepingController: cleaner is null"},
        AssemblyCase{false, true, true, true, "SweepingController: cleaner is null"},
        AssemblyCase{true, false, true, true, "DriveController: motor is null"},
        AssemblyCase{true, false, false, true, "DriveController: motor is null"},
        AssemblyCase{true, true, false, false, "CleaningController: dust_sensor is null"},
        AssemblyCase{true, true, true, false, "CleaningController: obstacle_sensor is null"},
        AssemblyCase{true, true, true, true, nullptr}),
    [](const auto& info) {
        // The name spells out the four flags, so {true, false, true, true} becomes
        // UnitNoMotorDustObstacle.
        const AssemblyCase& c = info.param;
        return std::string(c.unit ? "Unit" : "NoUnit") + (c.motor ? "Motor" : "NoMotor") +
               (c.dust ? "Dust" : "NoDust") + (c.obstacle ? "Obstacle" : "NoObstacle");
    });

TEST(Assembly, PowerManagerSwitchesUnitThenDustThenObstacleSensorAndNeverTheMotor) {
    auto motor = std::make_shared<RecordingDriveMotor>();
    auto unit = std::make_shared<StrictMock<MockCleaningUnit>>();
    auto dust = std::make_shared<StrictMock<MockDustSensor>>();
    auto obstacle = std::make_shared<StrictMock<MockObstacleSensor>>();
    {
        // While this object lives, each new expectation joins one sequence. Switching off
        // therefore follows the same order as switching on, not the reverse.
        InSequence order;
        EXPECT_CALL(*unit, turnOn());
        EXPECT_CALL(*dust, turnOn());
        EXPECT_CALL(*obstacle, turnOn());
        EXPECT_CALL(*unit, turnOff());
        EXPECT_CALL(*dust, turnOff());
        EXPECT_CALL(*obstacle, turnOff());
    }
    CleaningController controller(motor, unit, dust, obstacle);
    controller.turnOnDeviceComponents();
    controller.turnOffDeviceComponents();
    EXPECT_THAT(motor->calls(), IsEmpty());
}

TEST(Assembly, DeviceArrayOfEmptyPointersHasThreeEmptyEntries) {
    // Empty pointers are passed through here; refusing them is left to the constructors.
    const DeviceArray devices = CleaningController::makeDeviceArray(nullptr, nullptr, nullptr);
    for (const auto& device : devices) {
        EXPECT_EQ(device, nullptr);
    }
}

TEST(Assembly, DeviceArraySharesOwnershipInSwitchingOrder) {
    auto unit = std::make_shared<NiceMock<MockCleaningUnit>>();
    auto dust = std::make_shared<NiceMock<MockDustSensor>>();
    auto obstacle = std::make_shared<NiceMock<MockObstacleSensor>>();
    const DeviceArray devices = CleaningController::makeDeviceArray(unit, dust, obstacle);
    // The cast converts to the base class first, because a base subobject may have another address
    // than the whole mock.
    EXPECT_EQ(devices[0].get(), static_cast<DeviceComponent*>(unit.get()));
    EXPECT_EQ(devices[1].get(), static_cast<DeviceComponent*>(dust.get()));
    EXPECT_EQ(devices[2].get(), static_cast<DeviceComponent*>(obstacle.get()));
    // One holder is the local pointer, the other the array entry; no further copy may remain.
    EXPECT_EQ(unit.use_count(), 2);
}

} // namespace
