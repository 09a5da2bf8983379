# SPDX-License-Identifier: GPL-3.0-or-later
'''A stand-in for the desktop's file manager: ShowItems, ShowFolders and ShowItemProperties, each
logged and doing nothing else.'''

BUS_NAME = 'org.freedesktop.FileManager1'
MAIN_OBJ = '/org/freedesktop/FileManager1'
MAIN_IFACE = 'org.freedesktop.FileManager1'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.AddMethods(MAIN_IFACE, [
        ('ShowItems', 'ass', '', ''),
        ('ShowFolders', 'ass', '', ''),
        ('ShowItemProperties', 'ass', '', ''),
    ])
