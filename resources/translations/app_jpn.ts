<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Settings</name>
    <message>
        <source>MMC TYPE:</source>
        <translation>MMCタイプ:</translation>
    </message>
    <message>
        <source>MBC TYPE:</source>
        <translation>MBCタイプ:</translation>
    </message>
    <message>
        <source>ROM SIZE:</source>
        <translation>ROMサイズ:</translation>
    </message>
    <message>
        <source>RAM TYPE:</source>
        <translation>RAMタイプ:</translation>
    </message>
    <message>
        <source>RAM SIZE:</source>
        <translation>RAMサイズ:</translation>
    </message>
    <message>
        <source>Not Used:</source>
        <translation>未使用:</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Check file size</source>
        <translation>ファイルサイズを確認</translation>
    </message>
    <message>
        <source>Not Used       </source>
        <translation>未使用       </translation>
    </message>
</context>
<context>
    <name>TabAbout</name>
    <message>
        <source>Web site: </source>
        <translation>ウェブサイト: </translation>
    </message>
    <message>
        <source>Support BBS : </source>
        <translation>サポート掲示板 : </translation>
    </message>
    <message>
        <source>Email: </source>
        <translation>メール: </translation>
    </message>
    <message>
        <source>Velko Carvex client %1, build %2

</source>
        <translation>Velko Carvex クライアント %1、ビルド %2

</translation>
    </message>
    <message>
        <source>* Qt %1
  (C) The Qt Company Ltd. and other contributors,
  used under the GNU Lesser General Public License version 3.

</source>
        <translation>* Qt %1
  (C) The Qt Company Ltd. および貢献者の皆様。
  GNU 劣等一般公衆利用許諾書 第3版のもとで使用しています。

</translation>
    </message>
    <message>
        <source>* zlib %1
  (C) Jean-loup Gailly and Mark Adler, under the zlib license.

</source>
        <translation>* zlib %1
  (C) Jean-loup Gailly、Mark Adler。zlib ライセンスのもとで使用しています。

</translation>
    </message>
    <message>
        <source>* Cartridge names, years and publishers: the software lists of
  Debian&apos;s mame-data package (hash/*.xml), released under CC0 1.0.</source>
        <translation>* カートリッジの名前・発売年・発売元: Debian の mame-data パッケージの
  ソフトウェアリスト (hash/*.xml)。CC0 1.0 で公開されています。</translation>
    </message>
    <message>
        <source>Velko Cartridge Driver/Dumper</source>
        <translation>Velko カートリッジ ドライバー/ダンパー</translation>
    </message>
    <message>
        <source>Velko Cartridge Dumper</source>
        <translation>Velko カートリッジ ダンパー</translation>
    </message>
</context>
<context>
    <name>TabDialog</name>
    <message>
        <source>Velko Carvex client build - </source>
        <translation>Velko Carvex クライアント ビルド - </translation>
    </message>
    <message>
        <source> (version %1)</source>
        <translation>（バージョン %1）</translation>
    </message>
    <message>
        <source>Dump</source>
        <translation>ダンプ</translation>
    </message>
    <message>
        <source>About</source>
        <translation>このソフトについて</translation>
    </message>
</context>
<context>
    <name>TabGui</name>
    <message>
        <source>SMS Rom (*.sms)</source>
        <translation>SMS ROM ファイル (*.sms)</translation>
    </message>
    <message>
        <source>SFC Rom (*.sfc)</source>
        <translation>SFC ROM ファイル (*.sfc)</translation>
    </message>
    <message>
        <source>GB Rom (*.gb);;GBC Rom (*.gbc)</source>
        <translation>GB ROM ファイル (*.gb);;GBC ROM ファイル (*.gbc)</translation>
    </message>
    <message>
        <source>GBA Rom (*.gba)</source>
        <translation>GBA ROM ファイル (*.gba)</translation>
    </message>
    <message>
        <source>MSX Rom (*.rom)</source>
        <translation>MSX ROM ファイル (*.rom)</translation>
    </message>
    <message>
        <source>MD Rom (*.md)</source>
        <translation>MD ROM ファイル (*.md)</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>情報</translation>
    </message>
    <message>
        <source>Dump</source>
        <translation>ダンプ</translation>
    </message>
    <message>
        <source>Flash</source>
        <translation>フラッシュ</translation>
    </message>
    <message>
        <source>Read SRAM</source>
        <translation>SRAM読み出し</translation>
    </message>
    <message>
        <source>Write SRAM</source>
        <translation>SRAM書き込み</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Please select a console</source>
        <translation>ゲーム機を選択してください</translation>
    </message>
    <message>
        <source>Default is MD<byte value="xd"/>
</source>
        <translation>初期設定は MD です<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>%1 KiB/s, %2 left</source>
        <translation>%1 KiB/s、残り %2</translation>
    </message>
    <message>
        <source>&gt;Operation failure.</source>
        <translation>&gt;操作に失敗しました。</translation>
    </message>
    <message>
        <source>&gt;Success!</source>
        <translation>&gt;成功しました!</translation>
    </message>
    <message>
        <source>Read ROM to...</source>
        <translation>ROM の保存先...</translation>
    </message>
    <message>
        <source>Reading data from ROM to file:</source>
        <translation>ROM からファイルへ読み出しています:</translation>
    </message>
</context>
</TS>
