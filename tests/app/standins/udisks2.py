# SPDX-License-Identifier: GPL-3.0-or-later
'''A stand-in for the desktop's disk service, with the few objects and methods the window uses.

Three disks: the computer's own (fixed, SATA, mounted), a USB drive that could be the reader
(removable, FAT, not mounted) and a USB stick that is already mounted. Mount, Unmount and
PowerOff change the properties as the service does; every call is in the log file.
Parameters: {"mount_fails": true} makes every Mount fail as an unauthorised one does;
{"second_drive": true} adds a second unmounted USB drive, labelled "R&D";
{"no_power_off": true} makes the reader's drive one that can not be powered off (CanPowerOff
false), whose PowerOff fails as the service's does.
'''

import dbus
import dbusmock

BUS_NAME = 'org.freedesktop.UDisks2'
MAIN_OBJ = '/org/freedesktop/UDisks2'
MAIN_IFACE = 'org.freedesktop.UDisks2.Manager'
SYSTEM_BUS = False
IS_OBJECT_MANAGER = True

BLOCK = 'org.freedesktop.UDisks2.Block'
FS = 'org.freedesktop.UDisks2.Filesystem'
DRIVE = 'org.freedesktop.UDisks2.Drive'


def text(s):
    return dbus.Array([dbus.Byte(b) for b in s.encode() + b'\0'], signature='y')


def points(*paths):
    return dbus.Array([text(p) for p in paths], signature='ay')


def add_disk(mock, name, device, label, size, vendor, model, bus, removable, mounted, mount_code,
             can_power_off=None):
    drive = MAIN_OBJ + '/drives/' + name
    block = MAIN_OBJ + '/block_devices/' + device
    if can_power_off is None:
        can_power_off = removable
    power_off = '' if can_power_off else (
        'raise dbus.exceptions.DBusException("No usb device", name="org.freedesktop.UDisks2.Error.Failed")')
    mock.AddObject(drive, DRIVE, {
        'Vendor': vendor, 'Model': model, 'Size': dbus.UInt64(size),
        'Removable': removable, 'MediaRemovable': removable, 'Ejectable': removable,
        'ConnectionBus': bus, 'CanPowerOff': can_power_off,
    }, [('PowerOff', 'a{sv}', '', power_off)])
    mock.AddObject(block, BLOCK, {
        'Device': text('/dev/' + device), 'PreferredDevice': text('/dev/' + device),
        'Size': dbus.UInt64(size), 'IdLabel': label, 'IdType': 'vfat', 'IdUsage': 'filesystem',
        'Drive': dbus.ObjectPath(drive), 'HintIgnore': False, 'HintSystem': not removable,
    }, [])
    obj = dbusmock.get_object(block)
    obj.AddProperties(FS, {'MountPoints': points(*mounted)})
    obj.AddMethods(FS, [
        ('Mount', 'a{sv}', 's', mount_code),
        ('Unmount', 'a{sv}', '',
         'self.UpdateProperties("%s", {"MountPoints": dbus.Array([], signature="ay")})' % FS),
    ])


def load(mock, parameters):
    fails = parameters.get('mount_fails', False)
    mount = ('raise dbus.exceptions.DBusException("Not authorized to mount", '
             'name="org.freedesktop.UDisks2.Error.NotAuthorized")') if fails else (
        'ret = "/media/user/" + (self.Get("%s", "IdLabel") or "disk")\n'
        'self.UpdateProperties("%s", {"MountPoints": dbus.Array([dbus.Array([dbus.Byte(b) for b in '
        'ret.encode() + b"\\0"], signature="y")], signature="ay")})' % (BLOCK, FS))
    mock.AddProperties(MAIN_IFACE, {'Version': '2.9.4'})
    add_disk(mock, 'System_Disk', 'sda1', 'root', 256 << 30, 'ATA', 'System Disk', '', False, ['/'], mount)
    add_disk(mock, 'Reader_0001', 'sdb1', 'CARVEX', 32 << 20, 'Generic', 'Flash Disk', 'usb', True, [], mount,
             not parameters.get('no_power_off', False))
    add_disk(mock, 'Stick_0002', 'sdc1', 'PHOTOS', 16 << 30, 'Stick', 'USB Stick', 'usb', True,
             ['/media/user/PHOTOS'], mount)
    if parameters.get('second_drive', False):
        add_disk(mock, 'Card_0003', 'sdd1', 'R&D', 64 << 20, 'Generic', 'Card Reader', 'usb', True, [], mount)
