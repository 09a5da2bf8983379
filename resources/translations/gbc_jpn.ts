<?xml version="1.0" encoding="utf-8"?>
<!-- SPDX-License-Identifier: GPL-3.0-or-later -->
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>gbcThreadInfo</name>
    <message>
        <source>Can not detect gameboy logo.</source>
        <translation>ゲームボーイのロゴを検出できません。</translation>
    </message>
    <message>
        <source>Maybe it&apos;s not a standard cartridge.</source>
        <translation>標準のカートリッジではない可能性があります。</translation>
    </message>
    <message>
        <source>--GB/GBC Cartridge information--</source>
        <translation>--GB/GBC カートリッジ情報--</translation>
    </message>
    <message>
        <source>Title: </source>
        <translation>タイトル: </translation>
    </message>
    <message>
        <source>ROM SIZE: </source>
        <translation>ROMサイズ: </translation>
    </message>
    <message>
        <source> KB</source>
        <translation> KB</translation>
    </message>
    <message>
        <source>RAM SIZE: </source>
        <translation>RAMサイズ: </translation>
    </message>
    <message>
        <source> Bytes</source>
        <translation> バイト</translation>
    </message>
    <message>
        <source> KBytes</source>
        <translation> Kバイト</translation>
    </message>
    <message>
        <source>No Game Boy cartridge answers: check that it is seated and that GB/GBC is the console selected.</source>
        <translation>ゲームボーイのカートリッジが応答しません。正しく差し込まれているか、選択中の本体が GB/GBC であるかを確認してください。</translation>
    </message>
    <message>
        <source>The header checksum does not match (the header holds 0x%1, its bytes give 0x%2): a real console would not start this cartridge (homebrew often leaves it unset).</source>
        <translation>ヘッダーのチェックサムが一致しません (ヘッダーの値は 0x%1、計算値は 0x%2)。実機ではこのカートリッジは起動しません (自作ソフトでは未設定のことがよくあります)。</translation>
    </message>
</context>
</TS>
