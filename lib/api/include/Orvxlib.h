/* Orvxlib: EtherCAT master and device library for the maker's I/O and motion modules and for
 * listed CiA 402 drives.
 *
 * Every function returns a 16-bit status (0 = success) and writes its results only through the
 * pointers the caller supplies; the caller owns every buffer. Functions may be called from several
 * threads: calls that talk to the same slave are served one after the other. ORVX_Init and
 * ORVX_Close are called while no other call is in progress.
 *
 * The status codes are listed once, below (ORVX_STATUS_CODES); each has a named constant.
 */
#ifndef ORVXLIB_H
#define ORVXLIB_H

#include <stdint.h>

#if defined(__GNUC__)
#define ORVX_API __attribute__((visibility("default")))
#else
#define ORVX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The status codes: X(name, code, meaning), one row per code. The named constants ORVX_<name>
 * (ORVX_Ok, ORVX_NoDevice, ...) are made from it, and so are the names the orvx tool prints. The
 * motion codes are negative in 16 bits; a caller that prints them unsigned sees 0xFF01 to 0xFF9B.
 */
#define ORVX_STATUS_CODES(X)                                                                  \
  X(Ok, 0, "success")                                                                         \
  X(VersionUnavailable, 1, "the library file carries no version information")                 \
  X(DeviceOutOfRange, 2, "device number not below the number of slaves")                      \
  X(AdapterOutOfRange, 3, "adapter number not below the adapter count")                       \
  X(NoDevice, 4, "no slave found, no device has the given ID, or no slave answered")          \
  X(AdapterOpenFailed, 5, "opening the adapter (or adapter pair) failed")                     \
  X(NoAdapter, 6, "no usable network adapter")                                                \
  X(ThreadStartFailed, 7, "the supervision thread could not be started")                      \
  X(ProcessDataTooLarge, 8, "the process data does not fit the image or one cycle's frames")  \
  X(NotOperational, 9, "at least one slave is not in OP")                                     \
  X(DeviceIdWriteFailed, 12, "writing the device ID failed")                                  \
  X(DeviceIdOutOfRange, 13, "device ID above 0xFFFF")                                         \
  X(NoSuchChannels, 14, "the device has no channels of the requested kind")                   \
  X(FirmwareFileReadFailed, 15, "the firmware file could not be read")                        \
  X(NotInitialised, 51, "no successful ORVX_Init on the chosen adapter")                      \
  X(DeviceNotPresent, 54, "device number not below the adapter's device count")               \
  X(ChannelOutOfRange, 55, "channel, port, axis or comparator number out of range")           \
  X(InvalidArgument, 56, "an argument is not one of the accepted values (or a null pointer)") \
  X(TaskNotRunning, 57, "cyclic operation is not running")                                    \
  X(WrongDeviceKind, 58, "the device does not support the function")                          \
  X(HandshakeTimeout, 59, "the module did not acknowledge the command in time")               \
  X(BusFault, 61, "the cyclic exchange reported a bus fault")                                 \
  X(NoMailboxResponse, 62, "the mailbox transfer got no answer")                              \
  X(MailboxTransferError, 63, "the slave aborted the transfer or answered with an error")     \
  X(BootStateNotReached, 64, "the slave did not reach BOOT for the firmware download")        \
  X(FirmwareTransferFailed, 65, "the firmware file transfer failed")                          \
  X(EepromReadFailed, 66, "an EEPROM read access failed")                                     \
  X(EepromWriteFailed, 67, "an EEPROM word did not take (write or read-back)")                \
  X(ImageFileWriteFailed, 68, "the EEPROM image file could not be written")                   \
  X(ImageFileReadFailed, 69, "the EEPROM image file could not be read")                       \
  X(LoadDefaultInProgress, -255, "0xFF01: a load-default sequence runs on the module")        \
  X(AxisStateRejected, -201, "0xFF37: the CiA 402 axis state does not take the command")      \
  X(InvalidHomingMode, -114, "0xFF8E: invalid homing mode")                                   \
  X(ZeroMotionArgument, -113, "0xFF8F: velocity, acceleration or deceleration is 0")          \
  X(LoadDefaultNoReadback, -112, "0xFF90: a value did not read back after 10 tries")          \
  X(LoadDefaultCounterStuck, -111, "0xFF91: the module's load counter did not advance")       \
  X(LoadDefaultModuleFailed, -110, "0xFF92: the module reported a failure")                   \
  X(LoadDefaultNoOp, -109, "0xFF93: the slave did not return to OP")                          \
  X(LoadDefaultNoPreOp, -108, "0xFF94: the slave did not reach PRE-OP")                       \
  X(AxisOutOfRange, -107, "0xFF95: axis number above 3")                                      \
  X(MicroStepOutOfRange, -105, "0xFF97: the micro-step value read back is above 8")           \
  X(AxisInError, -104, "0xFF98: axis in error state")                                         \
  X(AxisFault, -103, "0xFF99: the axis status reports a fault")                               \
  X(AxisNotReady, -102, "0xFF9A: axis not ready")                                             \
  X(AxisBusy, -101, "0xFF9B: axis busy (moving)")

#define ORVX_STATUS_CONSTANT(name, code, meaning) ORVX_##name = (code),
enum OrvxStatus { ORVX_STATUS_CODES(ORVX_STATUS_CONSTANT) };
#undef ORVX_STATUS_CONSTANT

/* Size of the adapter description buffer the caller hands to ORVX_GetAdapterInfo. */
#define ORVX_ADAPTER_DESCRIPTION_SIZE 128

/* One device as ORVX_GetDeviceInfo returns it: 40 bytes, little-endian, no padding. */
typedef struct DeviceRecord {
  uint16_t reserved;       /* always 0 */
  uint16_t stationAlias;   /* the device ID */
  uint32_t vendorId;       /* SII vendor ID */
  uint32_t productCode;    /* SII product code */
  uint32_t revision;       /* SII revision number */
  uint16_t outputBits;     /* output size in bits */
  uint16_t inputBits;      /* input size in bits */
  uint16_t outputOffset;   /* byte offset of the outputs in the output image */
  uint16_t inputOffset;    /* byte offset of the inputs in the input image */
  uint16_t diCount;        /* digital inputs */
  uint16_t doCount;        /* digital outputs */
  uint16_t aiCount;        /* analog inputs */
  uint16_t spareCount;     /* always 0 */
  uint16_t aoVoltageCount; /* voltage analog outputs */
  uint16_t aoCurrentCount; /* current analog outputs */
  uint16_t counterCount;   /* counter channels */
  uint16_t auxCount;       /* auxiliary channels */
} DeviceRecord;

/* Lists the adapters and numbers them: writes their count and, when adapterNo < count, the
 * description of that adapter (at most 127 characters and a NUL). Returns 0, 6 no adapter (count
 * not written), 56 null pointer. */
ORVX_API int16_t ORVX_GetAdapterInfo(int16_t* count, uint16_t adapterNo, char* description);

/* Names the adapter that closes a redundant ring at the next ORVX_Init. Returns 0, 3 adapter
 * number not below the adapter count. */
ORVX_API int16_t ORVX_SetRedundantAdapter(uint16_t adapterNo);

/* Writes the library file's version as major*1000000 + minor*10000 + build*100 + revision.
 * Returns 0, 1 no version information (version not written), 56 null pointer. */
ORVX_API int16_t ORVX_GetDllVer(int32_t* version);

/* Waits the given number of microseconds. Returns 0. */
ORVX_API int16_t ORVX_DelayUs(uint32_t microseconds);

/* ---- Initialisation, device queries and shutdown ----
 * Device numbers count from 0 in scan order. The library serves at most 100 devices: on a
 * longer segment the slaves after the hundredth take part in the process-data exchange and the
 * state handling but are not counted and no per-device function reaches them. */

/* Size of the name buffer ORVX_GetDeviceName fills, and of the version buffers. */
#define ORVX_DEVICE_NAME_SIZE 41
#define ORVX_VERSION_TEXT_SIZE 21

/* Opens the adapter (with the redundant adapter, if one was named), reads the drive list
 * ./DriveInfo.csv as it stands (a line with an unusable axis count is ignored, more than 4 axes
 * are limited to 4; both are printed), scans the segment, sets up every device and requests
 * SAFE-OP; writes the number of devices (0 on every failure but 3).
 * Stops any cyclic operation still running first. Returns 0, 3 adapter number not below the
 * adapter count (count not written), 4 no slave found, 5 the adapter could not be opened,
 * 7 the supervision thread could not be started, 8 the segment's process data does not fit (the
 * reason is printed), 56 null pointer. */
ORVX_API int16_t ORVX_Init(uint16_t adapterNo, int32_t* deviceCount);

/* Stops cyclic operation and the supervision thread, requests INIT and closes the adapter(s);
 * afterwards every call answers as before the first ORVX_Init. Returns 0. */
ORVX_API int16_t ORVX_Close(void);

/* Copies the device's 40-byte record. Returns 0, 2 device out of range, 56 null pointer. */
ORVX_API int16_t ORVX_GetDeviceInfo(uint32_t device, DeviceRecord* record);

/* Writes the device's name as read from its EEPROM (at most 40 characters and a NUL, padded with
 * blanks up to byte 20) into a buffer of at least 41 bytes; "None Device" for an unknown device.
 * Returns 0, 2 device out of range, 56 null pointer. */
ORVX_API int16_t ORVX_GetDeviceName(uint32_t device, char* name);

/* Writes the lowest device number whose device ID (station alias) is `id`. Returns 0, 4 no such
 * device, 56 null pointer. */
ORVX_API int16_t ORVX_GetDeviceNoByID(uint32_t* device, uint16_t id);

/* Writes whether any slave responds (1/0), how many do, the segment's AL state from the last
 * state read (8 = OP) and the last cycle's working counter; sends nothing. Returns 0,
 * 51 not initialised, 56 null pointer. */
ORVX_API int16_t ORVX_GetMasterState(int32_t* responding, int32_t* respondingCount,
                                     int32_t* segmentState, int32_t* workingCounter);

/* For the power module QN4-05: writes its two input voltages (V) and its bus current (A) from
 * the process image; outside OP, after a short cycle and for any other device the values are
 * left unchanged. Returns 0, 56 null pointer. */
ORVX_API int16_t ORVX_GetDevicePowerInfo(uint32_t device, float* voltage0, float* voltage1,
                                         float* current);

/* Reads the device's hardware and software version texts (objects 0x1009, 0x100A; at most 20
 * characters over 20 blanks and a NUL, buffers of at least 21 bytes). Returns 0, 2 device out of
 * range, 56 null pointer, 62 no answer, 63 the device aborted the transfer. */
ORVX_API int16_t ORVX_GetDeviceVersion(uint32_t device, char* hardware, char* software);

/* ---- Cyclic operation ---- */

/* Waits for SAFE-OP, starts the cycle timer (period in ms, 0 and 1 both 1 ms) and brings the
 * segment to OP; `tolerance` short cycles in a row (at least 3) are tolerated before the bus
 * fault is raised. When OP is not reached the timer keeps exchanging until ORVX_Close or the
 * next start. Returns 0, 9 a slave did not reach OP (or the library is not initialised). */
ORVX_API int16_t ORVX_StartDeviceOpTask(int32_t reserved, uint16_t periodMs, uint32_t tolerance);

/* Stops the cycle timer, ends the supervision thread, requests INIT and switches SYNC0 off;
 * does nothing unless a start succeeded. Returns 0. */
ORVX_API int16_t ORVX_StopDeviceOpTask(int32_t reserved);

/* ---- Raw process data and CoE objects ----
 * The image holds the outputs (RxPDO) of all devices in device order, then their inputs
 * (TxPDO); each device with at least 8 bits counts bits / 8 bytes. */

/* Writes the device's input and output sizes in bytes. Returns 0, 2 device out of range,
 * 56 null pointer. */
ORVX_API int16_t ORVX_GetPDOSize(uint32_t device, int32_t* inputBytes, int32_t* outputBytes);

/* Copy the output part (Rx) or input part (Tx) of the image into `buffer`, at most `length`
 * bytes. Return 0, 56 null pointer. */
ORVX_API int16_t ORVX_GetRxPDOData(uint8_t* buffer, uint32_t length);
ORVX_API int16_t ORVX_GetTxPDOData(uint8_t* buffer, uint32_t length);

/* Copies at most `length` bytes into the output part of the image. Nothing is written after a
 * short cycle. Returns 0, 9 a slave is not in OP, 56 null pointer. */
ORVX_API int16_t ORVX_SetRxPDOData(const uint8_t* data, uint32_t length);

/* Read an object of 8, 16 or 32 bits (any other size reads 8) at a byte offset in the device's
 * outputs (Rx) or inputs (Tx), zero-extended; outside OP or after a short cycle the value is
 * left unchanged. Return 0, 2 device out of range, 55 the object does not lie inside the
 * device's data, 56 null pointer. */
ORVX_API int16_t ORVX_GetRxPDOObject(uint32_t device, uint8_t offset, uint8_t bits,
                                     uint32_t* value);
ORVX_API int16_t ORVX_GetTxPDOObject(uint32_t device, uint8_t offset, uint8_t bits,
                                     uint32_t* value);

/* Writes the low 32, 16 or 8 bits of `value` at a byte offset in the device's outputs; nothing
 * is written outside OP or after a short cycle. Returns 0, 2 device out of range, 55 the object
 * does not lie inside the device's outputs. */
ORVX_API int16_t ORVX_SetRxPDOObject(uint32_t device, uint8_t offset, uint8_t bits, uint32_t value);

/* Upload / download a 32-bit CoE object value. Return 0, 2 device out of range, 56 null
 * pointer, 62 no answer, 63 the device aborted the transfer or answered with a mailbox error. */
ORVX_API int16_t ORVX_GetSdoData(uint16_t device, uint16_t index, uint8_t subIndex, int32_t* value);
ORVX_API int16_t ORVX_SetSdoData(uint16_t device, uint16_t index, uint8_t subIndex, int32_t value);

/* Upload / download a CoE object value of `size` bytes (1, 2 or 4); an upload writes the value
 * zero-extended (0 for any other size). On 63 `abortCode` receives the abort code (or the
 * mailbox error code). Return 0, 2 device out of range, 56 size not 1, 2 or 4 or null pointer,
 * 62 no answer, 63 aborted. */
ORVX_API int16_t ORVX_GetSdoObject(uint16_t device, uint16_t index, uint8_t subIndex, int16_t size,
                                   int32_t* value, int32_t* abortCode);
ORVX_API int16_t ORVX_SetSdoObject(uint16_t device, uint16_t index, uint8_t subIndex, int16_t size,
                                   int32_t value, int32_t* abortCode);

/* ---- Digital and analog I/O of the maker's modules (raw values) ----
 * Outside OP these functions return 9 (or go ahead when a fresh state read finds every slave in
 * OP); after a short cycle they return 0 without reading or writing. */

/* Reads digital port `port` (channels 8 * port to 8 * port + 7, bit i = channel 8 * port + i).
 * Returns 0, 9 not in OP, 55 device or port out of range, 56 null pointer. */
ORVX_API int16_t ORVX_ReadDI(uint32_t device, uint16_t port, uint8_t* value);

/* Writes digital port `port`. Returns 0, 9 not in OP, 55 device or port out of range. */
ORVX_API int16_t ORVX_WriteDO(uint32_t device, uint16_t port, uint8_t value);

/* Reads analog input `channel` as a signed raw code; 0xFFFF when the state checks cut the read
 * short, 0xEFFF for a device without analog inputs. Returns 0, 9 not in OP, 55 device or
 * channel out of range, 56 null pointer. */
ORVX_API int16_t ORVX_ReadAIH(uint32_t device, uint16_t channel, int32_t* code);

/* Reads analog inputs 0 to count - 1 as unsigned raw codes into codes[0..count-1] (codes[0] is
 * written in any case, with the markers of ORVX_ReadAIH). Returns 0, 9 not in OP, 55 device out
 * of range or more channels than the device's inputs hold, 56 null pointer. */
ORVX_API int16_t ORVX_ReadAIScanH(uint32_t device, uint16_t count, int32_t* codes);

/* Write a raw analog output code to a voltage (current) channel, first setting the channel's
 * output range object to `range` where the module has one. Return 0, 9 not in OP, 14 the device
 * has no such channels, 55 device or channel out of range. */
ORVX_API int16_t ORVX_WriteAOVoltageH(uint32_t device, uint16_t channel, uint16_t range,
                                      uint16_t code);
ORVX_API int16_t ORVX_WriteAOCurrentH(uint32_t device, uint16_t channel, uint16_t range,
                                      uint16_t code);

/* ---- Motion ----
 * Axes of the maker's motion modules (QM-7203: one axis, QM-7206: four), of its stepper drives
 * (QM-7205, QM-7208, RI-7207: micro-step only) and of the CiA 402 drives the drive list names.
 * Axis numbers count from 0 within a device; on a QM-7206 an axis number of 4 or more means all
 * four axes where a function moves or sets axes. Positions are counts, velocities counts/s,
 * accelerations counts/s^2. Moves only start: poll ORVX_MC_GetAxisState until the axis is Ready.
 *
 * Common failures, in the order they are checked: 51 not initialised (the settings functions,
 * profile moves and ORVX_MC_GetAxisActualTor test it first), 0xFF8F a velocity, acceleration,
 * deceleration or speed of 0 (moves and homing; ORVX_MC_AxisMoveVel and ORVX_MC_AxisHomeStart
 * test it before 61), 61 bus fault (not ORVX_MC_AxisChangePos, ORVX_MC_AxisChangeVel,
 * ORVX_MC_GetAxisState); then on a motion module 0xFF01 a load default runs, 51, 54 device not
 * present, 57 cyclic operation not running, 58 not such a device, 0xFF95 axis out of range; on a
 * CiA 402 drive 51, 54, 57, 58 no axes, 56 axis not below the drive's axis count. A function
 * for other families returns 58. 56 also for a null pointer. */

/* AxisState values (ORVX_MC_GetAxisState). */
#define ORVX_AXIS_NOT_READY 0       /* servo off or drive not enabled */
#define ORVX_AXIS_READY 1           /* enabled and idle */
#define ORVX_AXIS_ERROR 2           /* alarm or fault: ORVX_MC_ResetAxisError */
#define ORVX_AXIS_STOPPING 3        /* a stop or quick stop runs */
#define ORVX_AXIS_HOMING 4          /* homing runs */
#define ORVX_AXIS_MOVING_POSITION 5 /* a position move runs */
#define ORVX_AXIS_MOVING_VELOCITY 6 /* a velocity, profile velocity or torque move runs */

/* Switches the servo on (on != 0; an alarm or Error is reset with it) or off. Returns 0,
 * 0xFF9B a module axis is moving, homing or stopping. */
ORVX_API int16_t ORVX_MC_SetAxisServoON(uint32_t device, uint16_t axis, uint8_t on);

/* Resets an alarm or fault (a CiA 402 drive is enabled again). Returns 0, 0xFF9B a module axis
 * is moving. */
ORVX_API int16_t ORVX_MC_ResetAxisError(uint32_t device, uint16_t axis);

/* Move to `position` (Abs) or by `distance` (Rel). Returns 0, 0xFF98 axis in Error, 0xFF9B busy,
 * 0xFF9A servo not ready, 0xFF99 the module blocks moves (motion modules), 0xFF37 the axis is
 * not Ready (CiA 402). */
ORVX_API int16_t ORVX_MC_AxisMoveAbs(uint32_t device, uint16_t axis, int32_t velocity,
                                     uint32_t acceleration, uint32_t deceleration,
                                     int32_t position);
ORVX_API int16_t ORVX_MC_AxisMoveRel(uint32_t device, uint16_t axis, int32_t velocity,
                                     uint32_t acceleration, uint32_t deceleration,
                                     int32_t distance);

/* Runs at |velocity| in the direction of its sign until stopped (may also change a velocity move
 * under way). Returns 0, 0xFF98 (module) or 0xFF37 (CiA 402) the axis is not Ready or moving at
 * a velocity. */
ORVX_API int16_t ORVX_MC_AxisMoveVel(uint32_t device, uint16_t axis, int32_t velocity,
                                     uint32_t acceleration, uint32_t deceleration);

/* Change the target position or the velocity of a position move under way. Return 0, 0xFF98
 * (module) or 0xFF37 (CiA 402) no position move runs. */
ORVX_API int16_t ORVX_MC_AxisChangePos(uint32_t device, uint16_t axis, int32_t position);
ORVX_API int16_t ORVX_MC_AxisChangeVel(uint32_t device, uint16_t axis, int32_t velocity);

/* Stop with the move's deceleration, or quick stop at once. Return 0, 0xFF98 a module axis is in
 * Error (the axes before it on a QM-7206 are stopped), 0xFF37 a CiA 402 axis neither Ready,
 * homing nor moving. */
ORVX_API int16_t ORVX_MC_AxisStop(uint32_t device, uint16_t axis);
ORVX_API int16_t ORVX_MC_AxisQuickStop(uint32_t device, uint16_t axis);

/* Homes the axis. Motion modules: mode 35 or 37 sets the counters here (position to `offset`,
 * encoder to offset x ratio rounded half away from zero with loadEncoder, else 0); mode 17
 * (negative limit) or 18 (positive limit) searches the limit switch and sets the counters from
 * the position the module latched at its edge; another mode gives 0xFF8E. CiA 402 drives: the
 * drive's homing method `mode` (deceleration not used). Returns 0, the move failures above. */
ORVX_API int16_t ORVX_MC_AxisHomeStart(uint32_t device, uint16_t axis, uint16_t mode,
                                       uint32_t searchSpeed, uint32_t creepSpeed,
                                       uint32_t acceleration, uint32_t deceleration, int32_t offset,
                                       uint8_t loadEncoder, double ratio);

/* Sets the position and/or encoder counter of a module axis to 0 (0xFF98 in Error, 0xFF9B
 * busy); a CiA 402 axis is homed on the spot (flags ignored; 0xFF37 not Ready). Returns 0. */
ORVX_API int16_t ORVX_MC_ResetAxisCounter(uint32_t device, uint16_t axis, uint8_t resetPosition,
                                          uint8_t resetEncoder);

/* CiA 402 profile velocity (drive kinds 2 to 4) and profile torque (kind 4, per mille of rated
 * torque, slope per second); run until stopped. Return 0, 58 the drive's kind has no such mode,
 * 0xFF37 the axis is not Ready or already in this mode. */
ORVX_API int16_t ORVX_MC_AxisMove_CiA402_PV(uint32_t device, uint16_t axis, int32_t velocity,
                                            uint32_t acceleration, uint32_t deceleration);
ORVX_API int16_t ORVX_MC_AxisMove_CiA402_PT(uint32_t device, uint16_t axis, int16_t torque,
                                            uint32_t slope);

/* Read the axis's position counter, encoder counter (CiA 402: position actual value), velocity,
 * or torque actual value (CiA 402 kinds 1, 3, 4; else 58). Return 0. */
ORVX_API int16_t ORVX_MC_GetAxisActualPos(uint32_t device, uint16_t axis, int32_t* position);
ORVX_API int16_t ORVX_MC_GetAxisActualEnc(uint32_t device, uint16_t axis, int32_t* encoder);
ORVX_API int16_t ORVX_MC_GetAxisActualVel(uint32_t device, uint16_t axis, int32_t* velocity);
ORVX_API int16_t ORVX_MC_GetAxisActualTor(uint32_t device, uint16_t axis, int16_t* torque);

/* Writes the axis's AxisState (ORVX_AXIS_*). Returns 0 (0xFF01 after the device checks on a
 * module running a load default). */
ORVX_API int16_t ORVX_MC_GetAxisState(uint32_t device, uint16_t axis, uint8_t* state);

/* Writes the axis's inputs: bit 0 negative limit, 1 positive limit, 2 home, 3 alarm (fault),
 * bit 4 home (CiA 402: warning), 5 servo ready (operation enabled), 6 busy (moving); motion
 * modules add their status bits in the high byte. Returns 0. */
ORVX_API int16_t ORVX_MC_GetAxisDI(uint32_t device, uint16_t axis, uint16_t* di);

/* Micro-step as an exponent n (200 x 2^n steps a revolution, n at most 8, else 56), over SDO;
 * motion modules and stepper drives. Set: the module's answer is not reported; a stepper drive's
 * is (62, 63). Get: 0xFF97 the module holds a value above 8, 62, 63. */
ORVX_API int16_t ORVX_MC_SetAxisMicroStep(uint32_t device, uint16_t axis, uint16_t exponent);
ORVX_API int16_t ORVX_MC_GetAxisMicroStep(uint32_t device, uint16_t axis, uint16_t* exponent);

/* The four motor currents of a motion module axis (each at most 2000, else 56), over SDO; the
 * module's answers are not reported. Return 0. */
ORVX_API int16_t ORVX_MC_SetAxisCurrent(uint32_t device, uint16_t axis, uint16_t current1,
                                        uint16_t current2, uint16_t current3, uint16_t current4);
ORVX_API int16_t ORVX_MC_GetAxisCurrent(uint32_t device, uint16_t axis, uint16_t* current1,
                                        uint16_t* current2, uint16_t* current3, uint16_t* current4);

/* Starts restoring a motion module's factory settings (value 1 at once, another value by the
 * module's triggered load); the module goes to PRE-OP and back to OP, every motion function for
 * it returns 0xFF01 meanwhile. Returns 0, 0xFF01 one runs already, 0xFF9B a QM-7206 axis moves. */
ORVX_API int16_t ORVX_MC_SetLoadDefault(uint32_t device, uint8_t value);

/* Returns the load-default status: 0 none or finished well, 0xFF01 running, 0xFF94 no PRE-OP
 * within 5 s, 0xFF90 a value did not read back, 0xFF92 the module reported a failure, 0xFF91 its
 * load counter did not advance, 0xFF93 no OP within 10 s; or a failure of the checks. */
ORVX_API int16_t ORVX_MC_GetLoadDefaultState(uint32_t device);

/* ---- Encoder counters, latch and compare ----
 * Counter channels of the maker's counter module QM-7119 (3 channels: counts, latch), its encoder
 * module QM-7204 (2 channels: counts, preset, latch, external latch, equidistant and array
 * compare) and its absolute encoder modules QM-7201 (2 channels) and QM-7202 (4). Channels count
 * from 0. Values in the process data are read and written at once; settings go over SDO (62 no
 * answer, 63 the module aborted); commands the module acknowledges are handshakes that poll it
 * every 10 ms.
 *
 * Common failures, in the order they are checked: 56 a null pointer, 51 not initialised, 61 bus
 * fault, 58 the device's product code is none of the kinds the function serves (54 for the
 * absolute encoder functions), 54 device not present, 57 cyclic operation not running, 58 the
 * slave's identity (vendor and product code) is not of that kind or its process data lacks the
 * channel's block, 55 channel not below the module's channel count. ORVX_GetEncCountingMode makes
 * only 51, 61, the product-code check and 55.
 *
 * Each wait of a handshake ends after ORVX_HANDSHAKE_TIMEOUT_MS (or 20 cycle periods, when that
 * is longer) with 59; the module's command bits are then left as the command's first step sets
 * them (a latch enable that the reset cleared is set again), so the module takes nothing late
 * and the same call may simply be repeated. Two threads must not run handshakes on the same
 * channel at once. */

#define ORVX_HANDSHAKE_TIMEOUT_MS 1000

/* Reads the channel's count (QM-7119, QM-7204). Returns 0. */
ORVX_API int16_t ORVX_GetEncCount(uint32_t device, uint16_t channel, int32_t* count);

/* Loads `count` into the channel's counter (QM-7204) and waits until the module took it.
 * Returns 0, 59. */
ORVX_API int16_t ORVX_SetEncCount(uint32_t device, uint16_t channel, int32_t count);

/* Sets the channel's count to 0 (QM-7119, QM-7204) and waits until the module took it. Returns 0,
 * 59. */
ORVX_API int16_t ORVX_ResetEncCount(uint32_t device, uint16_t channel);

/* The channel's counting mode (QM-7119, QM-7204; low 8 bits used, meaning as the module
 * defines it), over SDO. Return 0, 62, 63. */
ORVX_API int16_t ORVX_GetEncCountingMode(uint32_t device, uint16_t channel, int16_t* mode);
ORVX_API int16_t ORVX_SetEncCountingMode(uint32_t device, uint16_t channel, uint32_t mode);

/* Whether the channel's latch is enabled (QM-7119), 0 or 1; setting changes only that bit. While
 * enabled each latch edge stores the count and counts up the latch triggers. Return 0. */
ORVX_API int16_t ORVX_GetEnableEncLatch(uint32_t device, uint16_t channel, int16_t* enabled);
ORVX_API int16_t ORVX_SetEnableEncLatch(uint32_t device, uint16_t channel, uint8_t enable);

/* Reads the channel's latched count (QM-7119, QM-7204). Returns 0. */
ORVX_API int16_t ORVX_GetEncLatchCount(uint32_t device, uint16_t channel, int32_t* count);

/* Reads how many latch edges the channel took since its latch was enabled (QM-7119; 0 to 63,
 * wrapping). Returns 0. */
ORVX_API int16_t ORVX_GetEncLatchTriggerCount(uint32_t device, uint16_t channel, int16_t* count);

/* Empties the channel's latch (QM-7119: latched count and trigger count, only while the latch is
 * enabled, else nothing is done; QM-7204: latched count) and waits for the module. Returns 0,
 * 59. */
ORVX_API int16_t ORVX_ResetEncLatchCount(uint32_t device, uint16_t channel);

/* Whether the channel's external latch is enabled (QM-7204), 0 or 1; setting changes only that
 * bit. Once enabled the next two external edges store the count in the first and second
 * external latch count. Return 0. */
ORVX_API int16_t ORVX_GetEnableEncExLatch(uint32_t device, uint16_t channel, int16_t* enabled);
ORVX_API int16_t ORVX_SetEnableEncExLatch(uint32_t device, uint16_t channel, uint8_t enable);

/* Reads the channel's two external latch counts (QM-7204). Returns 0. */
ORVX_API int16_t ORVX_GetEncExLatchCount(uint32_t device, uint16_t channel, int32_t* first,
                                         int32_t* second);

/* Empties both external latch counts and arms the external latch again (QM-7204); nothing is
 * done while the external latch is disabled. Returns 0, 59. */
ORVX_API int16_t ORVX_ResetEncExLatchCount(uint32_t device, uint16_t channel);

/* Stops any compare of the channel and starts the equidistant compare (QM-7204): first at
 * `start`, then every `interval` counts further; `modeFlag` (0 or 1) is the module's mode bit
 * (the direction of the series). Returns 0 once the module reports it running, 59. */
ORVX_API int16_t ORVX_EnableEncEquidCompare(uint32_t device, uint16_t channel, uint8_t modeFlag,
                                            int32_t start, int32_t interval);

/* Stops any compare of the channel and starts the array compare (QM-7204) over the entries 0 to
 * the end index prepared with ORVX_SetArrCmpPosTrigger, ORVX_SetArrCmpEndIdx and
 * ORVX_SetCmpTrigProperty. Returns 0 once the module reports it running, 59. */
ORVX_API int16_t ORVX_EnableEncArrayCompare(uint32_t device, uint16_t channel);

/* Stops both compares of the channel (QM-7204) and waits until the module reports them stopped.
 * Returns 0, 59. */
ORVX_API int16_t ORVX_DisableEncCompare(uint32_t device, uint16_t channel);

/* Writes whether a next compare position is pending (1 or 0) and that position (0 when none)
 * (QM-7204). Returns 0. */
ORVX_API int16_t ORVX_GetEncNextComparePos(uint32_t device, uint16_t channel, int16_t* valid,
                                           int32_t* position);

/* The channel's compare trigger property (QM-7204; low 16 bits used), over SDO. Return 0, 62,
 * 63. */
ORVX_API int16_t ORVX_GetCmpTrigProperty(uint32_t device, uint16_t channel, int16_t* property);
ORVX_API int16_t ORVX_SetCmpTrigProperty(uint32_t device, uint16_t channel, uint32_t property);

/* The last array compare entry the module uses (QM-7204; low 16 bits used), over SDO. Return 0,
 * 62, 63. */
ORVX_API int16_t ORVX_GetArrCmpEndIdx(uint32_t device, uint16_t channel, int16_t* endIndex);
ORVX_API int16_t ORVX_SetArrCmpEndIdx(uint32_t device, uint16_t channel, uint32_t endIndex);

/* Array compare entry `entry` (0 to 511) of the channel (QM-7204): its position and the trigger
 * its output makes (low 8 bits used), over SDO; the position goes first and a failure stops the
 * call. Return 0, 56 entry outside 0 to 511, 62, 63. */
ORVX_API int16_t ORVX_GetArrCmpPosTrigger(uint32_t device, uint16_t channel, int32_t entry,
                                          int32_t* position, int16_t* trigger);
ORVX_API int16_t ORVX_SetArrCmpPosTrigger(uint32_t device, uint16_t channel, int32_t entry,
                                          int32_t position, uint32_t trigger);

/* An absolute encoder channel's two bit counts (QM-7201, QM-7202; low 8 bits used), over SDO;
 * the first goes first and a failure stops the call. Return 0, 62, 63. */
ORVX_API int16_t ORVX_GetAbsEncBits(uint32_t device, uint16_t channel, int16_t* first,
                                    int16_t* second);
ORVX_API int16_t ORVX_SetAbsEncBits(uint32_t device, uint16_t channel, uint32_t first,
                                    uint32_t second);

/* An absolute encoder channel's mode (QM-7201, QM-7202; low 8 bits used), over SDO. Return 0,
 * 62, 63. */
ORVX_API int16_t ORVX_GetAbsEncMode(uint32_t device, uint16_t channel, int16_t* mode);
ORVX_API int16_t ORVX_SetAbsEncMode(uint32_t device, uint16_t channel, uint32_t mode);

/* Reads an absolute encoder channel's state byte (bit 2 and bit 3 as the module reports them).
 * Returns 0. */
ORVX_API int16_t ORVX_GetAbsEncState(uint32_t device, uint16_t channel, int16_t* state);

/* Reads an absolute encoder channel's two counts. Returns 0. */
ORVX_API int16_t ORVX_GetAbsEncCount(uint32_t device, uint16_t channel, int32_t* first,
                                     int32_t* second);

/* The channel's check counters, kept by the cyclic task from ORVX_Init on: `first` counts the
 * cycles with state bit 3 set, `second` those with state bit 2 clear; both stop at 0xFFFFFFFF
 * (read as -1). Reset zeroes both. Return 0. */
ORVX_API int16_t ORVX_GetAbsEncCheckCnt(uint32_t device, uint16_t channel, int32_t* first,
                                        int32_t* second);
ORVX_API int16_t ORVX_ResetAbsEncCheckCnt(uint32_t device, uint16_t channel);

/* ---- EEPROM ---- */

/* The EEPROM functions take the device's EEPROM for the master; they work with or without cyclic
 * operation. An image file holds the first 1024 EEPROM words, little-endian: 2048 bytes. */

/* Reads the first `byteCount` bytes (at most 32768) of the device's EEPROM into `buffer`; an
 * unknown device or a larger count reads nothing (and returns 0). After a failed access the
 * rest of the count is zeros. Returns 0, 56 null pointer, 66 an access failed. */
ORVX_API int16_t ORVX_ReadEEP(uint16_t device, uint16_t byteCount, uint8_t* buffer);

/* Writes the words of `buffer` ((byteCount + 1) / 2 of them) to EEPROM words 0, 1, ... and reads
 * every one back; stops at the first word that could not be written (ORVX_GetEEPFailedWord names
 * it). Returns 0, 2 device out of range, 56 null pointer or byteCount above 32768, 66 the
 * read-back failed, 67 a word did not take. */
ORVX_API int16_t ORVX_WriteEEP(uint16_t device, uint16_t byteCount, const uint16_t* buffer);

/* Writes the word address of the first word the last EEPROM write to the device (ORVX_WriteEEP,
 * ORVX_RecoverBin, ORVX_SetDeviceID) could not write or verify, -1 when it took every word.
 * Returns 0, 2 device out of range, 56 null pointer. */
ORVX_API int16_t ORVX_GetEEPFailedWord(uint16_t device, int32_t* wordAddress);

/* Reads the device's first 2048 EEPROM bytes and only then writes them to the file at `path`
 * (created or replaced), so a failed read leaves an existing file as it was. Returns 0, 2 device
 * out of range, 56 null pointer, 66 the EEPROM read failed, 68 the file could not be written. */
ORVX_API int16_t ORVX_BackupBin(uint16_t device, const char* path);

/* Writes the image file at `path` (its first 2048 bytes; a shorter file is padded with zeros) to
 * the device's EEPROM with ORVX_WriteEEP. Returns 0, 2 device out of range, 56 null pointer,
 * 66, 67 as ORVX_WriteEEP, 69 the file could not be opened or read (nothing is written). */
ORVX_API int16_t ORVX_RecoverBin(uint16_t device, const char* path);

/* Sets the device ID (station alias, EEPROM word 4) and the configuration-area checksum (word 7),
 * both read back; a checksum that does not take puts the old ID back. The device uses the new ID
 * from its next power cycle. Returns 0, 2 device out of range, 4 no slave answered, 12 a write
 * did not take, 13 ID above 0xFFFF (nothing written), 66 reading the EEPROM failed. */
ORVX_API int16_t ORVX_SetDeviceID(uint16_t device, uint32_t id);

/* ---- Firmware download ---- */

/* Called on the thread of ORVX_FWUpdate on every acknowledge of the file transfer: bytes the
 * device took so far and the file's size. */
typedef void (*ORVX_FWProgressCallback)(uint32_t bytesDone, uint32_t bytesTotal, void* user);

/* Sets the callback (NULL: none) ORVX_FWUpdate reports its progress to, with `user` handed back.
 * Returns 0. */
ORVX_API int16_t ORVX_SetFWProgressCallback(ORVX_FWProgressCallback callback, void* user);

/* Downloads a firmware file (at most its first 204800 bytes, sent under the name after the
 * path's last '/' or '\\') to the device in BOOT: stops cyclic operation, opens the adapter,
 * scans, takes the device through INIT to BOOT with its bootstrap mailbox and writes the file.
 * On success the device is sent to INIT and the adapter is closed; after a failure at BOOT or
 * later the device is taken back to PRE-OP and the adapter stays open. Either way ORVX_Init
 * comes next. The file is read before the segment is touched. Returns 0, 2 device out of range
 * or no slave found, 3 adapter out of range, 5 the adapter could not be opened, 15 the file could
 * not be read (or the path ends in a separator), 56 null pointer, 64 the device did not reach
 * BOOT, 65 the transfer failed or was broken off. */
ORVX_API int16_t ORVX_FWUpdate(uint16_t adapterNo, uint16_t device, const char* path);

#ifdef __cplusplus
}
#endif

#endif /* ORVXLIB_H */
