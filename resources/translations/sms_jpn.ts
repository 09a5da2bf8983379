<?xml version="1.0" encoding="utf-8"?>
<!-- SPDX-License-Identifier: GPL-3.0-or-later -->
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>smsThreadInfo</name>
    <message>
        <source>Device not support:</source>
        <translation>対応していない装置:</translation>
    </message>
    <message>
        <source>Device only support:GEN_PCB02_FW310 or newer</source>
        <translation>対応する装置は GEN_PCB02_FW310 以降のみです</translation>
    </message>
    <message>
        <source>This firmware identifies no Master System cartridge, but it can dump one: set the ROM size by hand.</source>
        <translation>このファームウェアはマスターシステムのカートリッジを識別できませんが、ダンプはできます。ROM サイズを手動で設定してください。</translation>
    </message>
    <message>
        <source>Find game: </source>
        <translation>ゲームを検出: </translation>
    </message>
    <message>
        <source>ROM SIZE: </source>
        <translation>ROM サイズ: </translation>
    </message>
    <message>
        <source> Kbytes</source>
        <translation> Kバイト</translation>
    </message>
    <message>
        <source>No Master System cartridge answers: check that it is seated and that SMS is the console selected.</source>
        <translation>マスターシステムのカートリッジが応答しません。正しく差し込まれているか、選択中の本体が SMS であるかを確認してください。</translation>
    </message>
    <message>
        <source>--SMS Cartridge information--</source>
        <translation>--SMS カートリッジ情報--</translation>
    </message>
    <message>
        <source>TMR SEGA header at 0x</source>
        <translation>TMR SEGA ヘッダーの位置: 0x</translation>
    </message>
    <message>
        <source>Product code: </source>
        <translation>製品コード: </translation>
    </message>
    <message>
        <source>Version: </source>
        <translation>バージョン: </translation>
    </message>
    <message>
        <source>Region: </source>
        <translation>地域: </translation>
    </message>
    <message>
        <source>Checksum range: </source>
        <translation>チェックサムの範囲: </translation>
    </message>
    <message>
        <source> KB</source>
        <translation> KB</translation>
    </message>
    <message>
        <source>The header&apos;s size code names no range: its checksum can not be checked.</source>
        <translation>ヘッダーのサイズコードが範囲を示していないため、チェックサムを確認できません。</translation>
    </message>
    <message>
        <source>Probably: </source>
        <translation>推定: </translation>
    </message>
    <message>
        <source>No TMR SEGA header: the ROM size comes from the mapper alone.</source>
        <translation>TMR SEGA ヘッダーがありません。ROM サイズはマッパーの応答だけから求めました。</translation>
    </message>
    <message>
        <source>the cartridge database&apos;s entry for this identification block</source>
        <translation>カートリッジデータベースにある、この識別ブロックの項目</translation>
    </message>
    <message>
        <source>probe through the mapper: the banks show %1 of ROM (a mirror or an empty bus above)</source>
        <translation>マッパー経由のプローブ: バンクに現れる ROM は %1 (その先はミラーか空のバス)</translation>
    </message>
    <message>
        <source>the header&apos;s checksum range is %1, twice what repeats</source>
        <translation>ヘッダーのチェックサム範囲は %1 で、繰り返す部分の 2 倍</translation>
    </message>
</context>
<context>
    <name>smsThreadDump</name>
    <message>
        <source>Device not support:</source>
        <translation>対応していない装置:</translation>
    </message>
</context>
</TS>
